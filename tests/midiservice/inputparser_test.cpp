// The bytes a port hands over, in the pieces it hands them over, split into
// whole MIDI messages.
#include <gtest/gtest.h>

#include "inputparser.hpp"

#include <random>
#include <string>
#include <vector>

using midiservice::InputParser;
using midiservice::Message;
using midiservice::wireLength;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a message as it leaves the parser: a record's bytes up to its
// length on the wire, or the SysEx bytes.
Bytes bytesOf(const Message& m)
{
    // A message carries either a SysEx pointer with its length or a record. The pointer being set
    // decides which, so the record is not read for a SysEx.
    if (m.sysex != nullptr) {
        return Bytes(m.sysex, m.sysex + m.sysexLength);
    }
    // wireLength gives 0 for a record that is no whole message. The EXPECT reports that, and the
    // copy is then an empty Bytes, which the callers' comparisons would also catch.
    const std::size_t length = wireLength(m.record);
    EXPECT_NE(length, 0u) << "the parser gave a record that is no whole message";
    return Bytes(m.record, m.record + length);
}

// All pieces go, in order, into the same parser, so running status or a SysEx in progress carries
// over from one piece to the next. Messages are collected in the order the parser reports them.
std::vector<Bytes> split(InputParser& parser, const std::vector<Bytes>& pieces)
{
    std::vector<Bytes> got;
    for (const Bytes& piece : pieces) {
        parser.feed(piece.data(), piece.size(), [&](const Message& m) { got.push_back(bytesOf(m)); });
    }
    return got;
}

// what names the case in a failure message, pieces are fed in order to one parser, and messages
// are the whole messages expected back.
struct Case {
    const char* what;
    std::vector<Bytes> pieces;
    std::vector<Bytes> messages;
};

TEST(InputParser, SplitsTheStreamAsMidiDefinesIt)
{
    const Case cases[] = {
        { "whole messages, one per piece", { { 0x90, 60, 100 }, { 0xC0, 5 }, { 0xFE } },
            { { 0x90, 60, 100 }, { 0xC0, 5 }, { 0xFE } } },
        { "a SysEx in one piece", { { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 } },
            { { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 } } },
        { "a SysEx in pieces", { { 0xF0, 0x43 }, { 0x10, 0x4C }, { 0xF7 } },
            { { 0xF0, 0x43, 0x10, 0x4C, 0xF7 } } },
        { "status bytes end a SysEx that never gets its F7",
            { { 0xF0, 0x43, 0x01 }, { 0xC5, 0x11 }, { 0xC6, 0x22 }, { 0x90, 0x3C, 0x40 }, { 0xF7 },
                { 0xC7, 0x33 } },
            { { 0xC5, 0x11 }, { 0xC6, 0x22 }, { 0x90, 0x3C, 0x40 }, { 0xC7, 0x33 } } },
        { "real-time bytes in their own pieces inside a SysEx",
            { { 0xF0, 0x43 }, { 0xF8 }, { 0x10, 0x20 }, { 0xFE }, { 0xF7 } },
            { { 0xF8 }, { 0xFE }, { 0xF0, 0x43, 0x10, 0x20, 0xF7 } } },
        { "real-time bytes inside a SysEx piece", { { 0xF0, 0x43, 0xF8, 0x10, 0xFE, 0xF7 } },
            { { 0xF8 }, { 0xFE }, { 0xF0, 0x43, 0x10, 0xF7 } } },
        { "a real-time byte between a status and its data", { { 0x90, 0xF8, 60, 100 } },
            { { 0xF8 }, { 0x90, 60, 100 } } },
        { "a status alone", { { 0x90 }, { 0xC0, 3 } }, { { 0xC0, 3 } } },
        { "a note without its velocity", { { 0x90, 0x3C }, { 0xFE } }, { { 0xFE } } },
        { "a controller without its value", { { 0xB0, 0x07 }, { 0xB0, 0x07, 0x64 } },
            { { 0xB0, 0x07, 0x64 } } },
        { "a program change without its number", { { 0xC0 }, { 0xD0, 0x10 } }, { { 0xD0, 0x10 } } },
        { "a status cut short at the end of the stream", { { 0x90, 0x3C } }, {} },
        { "running status", { { 0x90, 60, 100, 62, 100 }, { 64, 0 } },
            { { 0x90, 60, 100 }, { 0x90, 62, 100 }, { 0x90, 64, 0 } } },
        { "a message split over pieces", { { 0xB3 }, { 0x0A }, { 0x20 } }, { { 0xB3, 0x0A, 0x20 } } },
        { "data bytes without a status", { { 0x3C, 0x40 }, { 0xC1, 9 } }, { { 0xC1, 9 } } },
        { "system common ends running status", { { 0x90, 60, 100 }, { 0xF3, 2 }, { 62, 100 } },
            { { 0x90, 60, 100 }, { 0xF3, 2 } } },
        { "tune request and song position", { { 0xF6 }, { 0xF2, 1, 2 } }, { { 0xF6 }, { 0xF2, 1, 2 } } },
        { "undefined system common and a stray F7", { { 0xF4 }, { 0xF5, 0x10 }, { 0xF7 }, { 0xFC } },
            { { 0xFC } } },
        { "a SysEx after one that was ended early", { { 0xF0, 1, 2 }, { 0xF0, 3, 0xF7 } },
            { { 0xF0, 3, 0xF7 } } },
        { "an empty piece", { {}, { 0xFA } }, { { 0xFA } } },
    };
    // Each case gets a new parser, so no state from one case reaches the next.
    for (const Case& c : cases) {
        InputParser parser;
        EXPECT_EQ(split(parser, c.pieces), c.messages) << c.what;
    }
}

TEST(InputParser, AnEndlessSysExKeepsItsMemoryBounded)
{
    InputParser parser;
    // The capacity is taken before the stream starts, so the test can check at the end that the
    // buffer never grew.
    const std::size_t reserved = parser.sysExCapacity();
    EXPECT_GE(reserved, InputParser::kMaxIncomingSysEx);
    // Far more data bytes than the bound, in pieces of the size a sender at
    // about 3 KB per JACK period hands over.
    Bytes piece(3000, 0x11);
    piece[0] = 0xF0;
    std::vector<Bytes> none;
    for (int i = 0; i < 2000; ++i) {
        none = split(parser, { piece });
        // Nothing comes out while the SysEx goes on, neither a whole message nor a cut one.
        ASSERT_TRUE(none.empty());
        // Only the first piece opens with F0. From the second round on, its first byte is 0x22, a
        // data byte, so every piece continues one SysEx. 2000 pieces of 3000 bytes make 6,000,000
        // bytes in all.
        piece[0] = 0x22;
        ASSERT_LE(parser.sysExHeld(), InputParser::kMaxIncomingSysEx);
    }
    EXPECT_EQ(parser.sysExCapacity(), reserved) << "the parser grew while the SysEx went on";
    // The cut SysEx is dropped at its F7, and what follows is read as usual.
    EXPECT_EQ(split(parser, { { 0xF7 }, { 0xC2, 4 } }), (std::vector<Bytes> { { 0xC2, 4 } }));
    EXPECT_EQ(parser.sysExHeld(), 0u);
}

TEST(InputParser, KeepsASysExUpToTheBound)
{
    // The lengths count F0 and F7. One exactly at the bound must come back whole, and one a byte
    // past it must be dropped.
    for (const std::size_t length : { InputParser::kMaxIncomingSysEx, InputParser::kMaxIncomingSysEx + 1 }) {
        InputParser parser;
        Bytes sysex(length, 0x01);
        sysex.front() = 0xF0;
        sysex.back() = 0xF7;
        const auto got = split(parser, { sysex });
        if (length <= InputParser::kMaxIncomingSysEx) {
            EXPECT_EQ(got, (std::vector<Bytes> { sysex })) << length;
        } else {
            EXPECT_TRUE(got.empty()) << length;
        }
    }
}

// Against a plain model: any bytes in any pieces give what the whole stream
// gives in one piece, and every message is whole.
TEST(InputParser, PiecesDoNotChangeWhatComesOut)
{
    // With a fixed seed every run draws the same streams, so a failing round can be found again by
    // its number.
    std::mt19937 random(20261215);
    for (int round = 0; round < 500; ++round) {
        Bytes stream(random() % 200);
        for (auto& b : stream) {
            // Mostly data bytes, some status bytes of every kind.
            const unsigned r = random() % 10;
            // For r from 0 to 6 (about 70 percent) the byte is data, 0x00 to 0x7F. Otherwise it is
            // 0x80 to 0xFF, covering channel, system common and real-time status bytes.
            b = static_cast<std::uint8_t>(r < 7 ? random() % 0x80 : 0x80 + random() % 0x80);
        }
        InputParser whole;
        const auto expected = split(whole, { stream });
        InputParser pieces;
        std::vector<Bytes> cut;
        for (std::size_t at = 0; at < stream.size();) {
            // Pieces are 1 to 5 bytes, the last cut to what remains. For example, a 7-byte stream
            // may split as 3 and 4, or as 5 and 2.
            const std::size_t n = std::min<std::size_t>(1 + random() % 5, stream.size() - at);
            cut.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                stream.begin() + static_cast<std::ptrdiff_t>(at + n));
            at += n;
        }
        // The one-piece result is the model: cutting the same stream into pieces must not change
        // it.
        EXPECT_EQ(split(pieces, cut), expected) << "round " << round;
        for (const Bytes& m : expected) {
            ASSERT_FALSE(m.empty());
            // A SysEx that comes out must end in F7 with only data bytes between. Real-time bytes
            // inside it are reported as their own messages, as the cases above show.
            if (m[0] == 0xF0) {
                EXPECT_EQ(m.back(), 0xF7);
                for (std::size_t i = 1; i + 1 < m.size(); ++i) {
                    EXPECT_LT(m[i], 0x80);
                }
            }
        }
    }
}

} // namespace

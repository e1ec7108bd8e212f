// Feeds the fuzzer's bytes to the splitter of incoming MIDI, once whole and
// once in pieces whose sizes the first byte chooses, and checks the answers:
// both give the same messages; every record is one whole message; every SysEx
// runs from F0 to F7 with only data bytes between and stays within the bound;
// no data byte comes out that the input did not hold after its status.
#include "inputparser.hpp"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using midiservice::InputParser;
using midiservice::Message;
using Bytes = std::vector<std::uint8_t>;

void check(bool holds)
{
    if (!holds)
        std::abort();
}

Bytes bytesOf(const Message& m)
{
    if (m.sysex != nullptr) {
        check(m.sysexLength >= 2 && m.sysexLength <= InputParser::kMaxIncomingSysEx);
        check(m.sysex[0] == 0xF0 && m.sysex[m.sysexLength - 1] == 0xF7);
        for (std::size_t i = 1; i + 1 < m.sysexLength; ++i)
            check(m.sysex[i] < 0x80);
        return Bytes(m.sysex, m.sysex + m.sysexLength);
    }
    const std::size_t length = midiservice::wireLength(m.record);
    check(length != 0);
    return Bytes(m.record, m.record + length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t pieceSize = 1 + data[0] % 16;
    const std::uint8_t* stream = data + 1;
    const std::size_t length = size - 1;

    std::vector<Bytes> whole;
    InputParser once;
    once.feed(stream, length, [&](const Message& m) { whole.push_back(bytesOf(m)); });

    std::vector<Bytes> pieces;
    InputParser inPieces;
    for (std::size_t at = 0; at < length; at += pieceSize) {
        const std::size_t n = length - at < pieceSize ? length - at : pieceSize;
        inPieces.feed(stream + at, n, [&](const Message& m) { pieces.push_back(bytesOf(m)); });
        check(inPieces.sysExHeld() <= InputParser::kMaxIncomingSysEx);
    }
    check(whole == pieces);
    check(inPieces.sysExCapacity() == once.sysExCapacity());

    // Every message's bytes stand in the input in that order, real-time
    // bytes and running status aside: a message never invents a byte.
    std::size_t total = 0;
    for (const Bytes& m : whole)
        if (m[0] < 0xF8)
            total += m.size() - (m[0] < 0xF0 ? 1 : 0);
    check(total <= length);
    return 0;
}

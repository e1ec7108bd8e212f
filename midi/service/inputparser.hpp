// Splits the bytes that arrive from a port into whole MIDI messages.
//
// A port hands over its bytes in pieces (one JACK event, one decoded ALSA
// event); the pieces together form one MIDI byte stream, read as MIDI
// defines it:
//
//   real-time bytes (F8 to FF)  a message of their own wherever they come,
//                               also inside a SysEx or between a status
//                               byte and its data; they change nothing else
//   F0 ... F7                   one SysEx message; any other status byte
//                               ends it early, and a SysEx that ends early
//                               or outgrows kMaxIncomingSysEx is dropped
//   channel messages            a status byte and one or two data bytes;
//                               running status: further data bytes repeat
//                               the last channel status
//   system common (F1 to F6)    a status byte and its data; they end
//                               running status
//
// Only whole messages leave the parser: a status byte whose data bytes do
// not all come before the next status byte is dropped, and so are data
// bytes without a status and the undefined F4 and F5. The parser holds at
// most kMaxIncomingSysEx bytes, reserved when it is made, so that splitting
// never allocates on a port system's thread.
#pragma once

#include "ports.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace midiservice {

class InputParser {
public:
    // The largest SysEx message kept, F0 and F7 included: as large as the
    // largest one the service sends.
    static constexpr std::size_t kMaxIncomingSysEx = 65536;

    InputParser();

    // Reads the next piece of the stream; every whole message in it goes to
    // `deliver` at once, in order (a SysEx message's bytes are valid during
    // that call only).
    template <typename Deliver> void feed(const std::uint8_t* bytes, std::size_t length, Deliver&& deliver)
    {
        for (std::size_t i = 0; i < length; ++i) {
            Message message;
            if (take(bytes[i], message)) {
                deliver(static_cast<const Message&>(message));
            }
        }
    }

    // Bytes of the SysEx message being read (0 when none is open).
    std::size_t sysExHeld() const { return sysEx_.size(); }
    // Room the parser has reserved for a SysEx message.
    std::size_t sysExCapacity() const { return sysEx_.capacity(); }

private:
    // Reads one byte; true when it completes a message, written to `message`.
    bool take(std::uint8_t byte, Message& message);

    std::vector<std::uint8_t> sysEx_;
    bool inSysEx_ = false;
    bool sysExCut_ = false; // the open SysEx outgrew the bound
    std::uint8_t status_ = 0; // status of the message being read; 0: none
    std::uint8_t data_[2] = { 0, 0 };
    std::size_t have_ = 0; // data bytes read for status_
    std::size_t need_ = 0; // data bytes status_ takes
};

} // namespace midiservice

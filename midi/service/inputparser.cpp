#include "inputparser.hpp"

namespace midiservice {

namespace {

// Data bytes that follow a status byte; -1 for a status that is no message
// (F4, F5 and the SysEx bytes F0 and F7, which the parser reads apart).
int dataBytesOf(std::uint8_t status)
{
    if (status < 0xF0) {
        return (status & 0xE0) == 0xC0 ? 1 : 2;
    }
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 1;
    case 0xF2:
        return 2;
    case 0xF6:
        return 0;
    default:
        return -1;
    }
}

} // namespace

InputParser::InputParser()
{
    sysEx_.reserve(kMaxIncomingSysEx);
}

bool InputParser::take(std::uint8_t byte, Message& message)
{
    if (!inSysEx_ && !sysEx_.empty()) {
        sysEx_.clear(); // the SysEx delivered last; the reserved room stays
    }
    if (byte >= 0xF8) {
        message.record[0] = byte;
        return true;
    }
    if (byte == 0xF7) {
        const bool whole = inSysEx_ && !sysExCut_;
        if (whole) {
            sysEx_.push_back(byte);
            message.sysex = sysEx_.data();
            message.sysexLength = sysEx_.size();
        }
        if (!whole) {
            sysEx_.clear();
        }
        inSysEx_ = false;
        sysExCut_ = false;
        return whole;
    }
    if (byte >= 0x80) {
        // Any other status byte ends an open SysEx, which is dropped.
        inSysEx_ = false;
        sysExCut_ = false;
        sysEx_.clear();
        have_ = 0;
        if (byte == 0xF0) {
            status_ = 0;
            inSysEx_ = true;
            sysEx_.push_back(byte);
            return false;
        }
        const int need = dataBytesOf(byte);
        if (need < 0) {
            status_ = 0;
            return false;
        }
        status_ = byte;
        need_ = static_cast<std::size_t>(need);
        if (need_ == 0) {
            message.record[0] = byte;
            status_ = 0;
            return true;
        }
        return false;
    }
    if (inSysEx_) {
        if (sysEx_.size() + 1 < kMaxIncomingSysEx) {
            sysEx_.push_back(byte);
        } else {
            sysExCut_ = true; // room is kept for the F7
        }
        return false;
    }
    if (status_ == 0) {
        return false; // a data byte without a status
    }
    data_[have_++] = byte;
    if (have_ < need_) {
        return false;
    }
    message.record[0] = status_;
    message.record[1] = data_[0];
    message.record[2] = need_ > 1 ? data_[1] : 0;
    have_ = 0;
    if (status_ >= 0xF0) {
        status_ = 0; // system common messages end running status
    }
    return true;
}

} // namespace midiservice

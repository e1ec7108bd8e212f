/*
 * Turns a return code of the MIDI service into the title and the cause lines the error window
 * shows. A switch picks a fixed text for each named code. The send-only and receive-only codes
 * share one set of cause lines, and any other code gets a generic title with the code written out.
 */
#include "midierrortext.hpp"

#include "midiservice.hpp"

MidiErrorText midiErrorText(std::uint32_t code)
{
    // The texts are aligned for a fixed box width; their leading and trailing
    // blanks are part of them.
    static const std::vector<std::string> driverDirectionCauses = {
        "Causes: MPU-401 driver may not configured",
        "        correctly. See troubleshooting",
        "        section in online help.",
    };

    switch (code) {
    // Each case returns a title and a braced list of cause lines, which build the MidiErrorText in
    // place.
    case kMidiErrDuplicateName:
        return { "    Duplicate Instance Name ",
            { "Causes:  There is another MIDI appli-", "         cation running that has the",
                "         same application name as MIDI", "         Velkora.  Stop the other",
                "         application and restart this", "         one" } };
    case kMidiErrHardware:
        return { "        Hardware failure",
            { "Causes:  There is a hardware conflict", "         or RTMIDI was not able to ",
                "         enable the hardware. Check", "         your settings." } };
    case kMidiErrInternal:
        return { "  RealTime MIDI Subsystem failure ",
            { "Causes:  RTMIDI internal problem", "         Shut down this application",
                "         and reboot." } };
    case kMidiErrNoSuchInstanceName:
        return { " There are no RTMIDI devices available",
            { "Causes:  There are no RTMIDI drivers", "         installed. Check your settings",
                "         and read the INF file for", "         setting up your system ",
                "         correctly" } };
    case kMidiErrNoDefaultHardware:
        return { "       No default hardware node",
            { "Causes: There is no RTMIDI compatable", "        drivers/hardware installed. Check",
                "        config.sys settings and read the HELP",
                "        on setting up your system correctly." } };
    case kMidiErrResourceNotAvailable:
        return { "   RTMIDI Resource Not Available ",
            { "Causes:  There are too many RTMIDI ", "         applications running at the",
                "         same time.  Shut down one or", "         or more RTMIDI applications",
                "         and try running this program", "         again." } };
    // The two direction cases differ only in their titles. Their cause lines come from the shared
    // static vector, which is built on the first call.
    case kMidiErrCanOnlySend:
        return { "    Driver can only send messages", driverDirectionCauses };
    case kMidiErrCanOnlyReceive:
        return { "   Driver can only receive messages", driverDirectionCauses };
    default:
        // std::to_string of the unsigned code writes plain decimal digits, so code 5 gives a line
        // ending in "Code:5" with nothing after it.
        return { "          RTMIDI error ", { "  Error with RTMIDI: Error Code:" + std::to_string(code) } };
    }
}

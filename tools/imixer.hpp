// The mixer: a modeless window with a volume knob and a pan knob for each
// of the sixteen MIDI channels. Each completed change of a knob is sent at
// once as one Control Change on the knob's channel: controller 7 (volume)
// or 10 (pan), the knob's value as the data byte. The mixer reads nothing
// back and stores nothing; every new mixer starts at 63.
#pragma once

#include "iframe.hpp"
#include "iguardedconn.hpp"
#include "inotify.hpp"
#include "istring.hpp"
#include "ivpart.hpp"

#include <cstdint>

class ICircularSlider;
class IMixer;
class IMultiCellCanvas;
class IRealTimeMidi;
class IStaticText;

inline constexpr unsigned long ID_MIXER = 15100;

// One knob of the mixer: on the knob's completed change, sends the knob's
// channel and value to its action (the value is read before the send
// buffer is taken, so a failing read never holds the buffer).
class IMixerConn : public IGuardedConn<IMixer> {
public:
    using Action = void (IMixer::*)(unsigned long channel, short value);
    IMixerConn(const ICircularSlider& knob, unsigned long channel, Action action);

    unsigned long channel() const { return channel_; }

protected:
    void run(IMixer& mixer) override;

private:
    const ICircularSlider& knob_;
    unsigned long channel_;
    Action action_;
};

class IMixer : public IVFramePart<IMixer> {
public:
    static const INotificationId readyId; // "IMixer::readyId"
    static const IVPartDefaults partDefaults;

    // Builds the whole window with every knob at 63; sends nothing.
    IMixer(IRealTimeMidi* midi, unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect,
        const IFrameWindow::Style& style, const char* title);

    bool makeConnections();

    // Send one Control Change on the channel (1 to 16): controller 7 with
    // the volume, controller 10 with the pan position.
    void volumeChanged(unsigned long channel, short value);
    void panChanged(unsigned long channel, short value);

    static constexpr int knobCount = 32;
    static constexpr int labelCount = 16;

private:
    void sendControlChange(unsigned long channel, std::uint8_t controller, short value);

    IMultiCellCanvas* mixerCanvas = nullptr;
    ICircularSlider* knobs[knobCount] = {};
    IStaticText* channelLabels[labelCount] = {};
    IMixerConn* connections[knobCount] = {};
    IRealTimeMidi* midi = nullptr;
};

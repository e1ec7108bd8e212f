/*
 * Builds the mixer window and turns knob changes into outgoing Control Change messages. The
 * constructor creates thirty-two circular sliders and sixteen labels on a multi-cell canvas. It
 * places them by the kKnobs table and the column and row helpers, and gives every knob 63 before
 * any connection exists. makeConnections must run afterwards: it enables notification and attaches
 * each IMixerConn to its knob. From then on, a completed knob change calls volumeChanged or
 * panChanged, which fill one record of the MIDI send buffer and send it.
 */
#include "imixer.hpp"

#include "icanvas.hpp"
#include "icolor.hpp"
#include "icontrols.hpp"
#include "icslider.hpp"
#include "ifont.hpp"
#include "realmidi.hpp"
#include "winsys.hpp"

#include <string>

const INotificationId IMixer::readyId = "IMixer::readyId";

namespace {

constexpr std::uint8_t kVolumeController = 7;
constexpr std::uint8_t kPanController = 10;

// The knobs in id order (part id + 1 to + 32): channel and whether it is a
// volume knob. The ids are not in channel order; the grid is.
struct KnobRow {
    unsigned long channel;
    bool volume;
};
// Entry k drives knob id + 1 + k, so this order must match the order in which knobs and
// connections are built. For example, entry 3 is the volume knob of channel 6, which lands in
// column 12, row 5.
constexpr KnobRow kKnobs[IMixer::knobCount] = {
    { 1, true }, { 2, true }, { 3, true }, { 6, true }, { 7, true }, { 8, true }, { 4, true }, { 5, true },
    { 9, true }, { 10, true }, { 11, true }, { 12, true }, { 13, true }, { 14, true }, { 15, true },
    { 16, true }, // volume knobs
    { 9, false }, { 10, false }, { 11, false }, { 12, false }, { 13, false }, { 14, false }, { 15, false },
    { 16, false }, { 1, false }, { 2, false }, { 3, false }, { 4, false }, { 5, false }, { 6, false },
    { 7, false }, { 8, false }, // pan knobs
};

// The labels in id order (part id + 33 to + 48): channels 9 to 16, then 1 to 8.
constexpr unsigned long labelChannel(int index)
{
    // Index 0 gives 9, index 7 gives 16, index 8 gives 1 and index 15 gives 8.
    return index < 8 ? static_cast<unsigned long>(index) + 9 : static_cast<unsigned long>(index) - 7;
}

// Column 2k holds channel k (1 to 8) and channel k + 8; the rows of the
// upper channels are 2 (label), 5 (volume) and 7 (pan), of the lower 9, 12, 14.
constexpr unsigned long columnOf(unsigned long channel)
{
    // Channels 1 and 9 go to column 2, channels 8 and 16 to column 16; the odd columns stay empty
    // as gaps.
    return 2 * ((channel - 1) % 8 + 1);
}
constexpr unsigned long knobRow(const KnobRow& knob)
{
    // Channel 3's volume knob goes to row 5; channel 11's pan knob goes to row 7 + 7 = 14.
    return (knob.volume ? 5 : 7) + (knob.channel > 8 ? 7 : 0);
}
constexpr unsigned long labelRow(unsigned long channel)
{
    return channel > 8 ? 9 : 2;
}

constexpr unsigned long kFlyTextId = 11;

} // namespace

// Keeps a reference to the knob, so the knob must outlive the connection; it serves only the
// knob's value notification.
IMixerConn::IMixerConn(const ICircularSlider& knob, unsigned long channel, Action action)
    : IGuardedConn<IMixer>(ICircularSlider::valueId)
    , knob_(knob)
    , channel_(channel)
    , action_(action)
{
}

// The value is passed as an argument, so it is read before the action, and with it the send
// buffer, is entered.
void IMixerConn::run(IMixer& mixer)
{
    (mixer.*action_)(channel_, knob_.value());
}

// Default edge, placement and frame styles for the part; the frame is shown with an automatic icon
// and does not follow its owner when the owner moves.
const IVPartDefaults IMixer::partDefaults = { IVPartDefaults::Edge::left, 24, 458, 652, 403,
    IFrameWindow::dialogBorder | IFrameWindow::minimizeButton | IFrameWindow::maximizeButton
        | IFrameWindow::hideButton | IFrameWindow::horizontalScroll | IFrameWindow::menuBar
        | IFrameWindow::windowList,
    IFrameWindow::autoIcon | IWindow::visible | IFrameWindow::noMoveWithOwner, "Mixer" };

IMixer::IMixer(IRealTimeMidi* midi, unsigned long id, IWindow* parent, IWindow* owner, const IRectangle& rect,
    const IFrameWindow::Style& style, const char* title)
    : IVFramePart(
        IResourceId(id, IApplication::current().userResourceLibrary()), parent, owner, rect, style, title)
    , midi(midi)
{
    try {
        // Every control is handed to parts, which owns it; the canvas becomes the frame's client
        // area.
        mixerCanvas = parts.own(new IMultiCellCanvas(FID_CLIENT, this, this));
        const ICircularSlider::Style volumeStyle = ICircularSlider::defaultStyle() | ICircularSlider::noText
            | ICircularSlider::pointSelect | ICircularSlider::midPointTick | ICircularSlider::circularThumb
            | IControl::tabStop | IWindow::visible;
        const ICircularSlider::Style panStyle = ICircularSlider::defaultStyle() | ICircularSlider::noButtons
            | ICircularSlider::noText | ICircularSlider::noNumber | ICircularSlider::pointSelect
            | ICircularSlider::midPointTick | ICircularSlider::noTicks | ICircularSlider::circularThumb
            | IControl::tabStop | IWindow::visible;
        // Knob k gets id + 1 + k and, from kKnobs, the volume or pan style; pan knobs have no
        // buttons, number or ticks.
        for (int k = 0; k < knobCount; ++k)
            knobs[k] = parts.own(new ICircularSlider(id + 1 + static_cast<unsigned long>(k), mixerCanvas,
                mixerCanvas, IRectangle(), kKnobs[k].volume ? volumeStyle : panStyle));
        // Label ids follow the knobs, from id + 33 to id + 48.
        for (int k = 0; k < labelCount; ++k)
            channelLabels[k] = parts.own(new IStaticText(
                id + 1 + knobCount + static_cast<unsigned long>(k), mixerCanvas, mixerCanvas));

        parts.addFlyOverHelp(*this, kFlyTextId, nullptr, IVPartOwner::FlyOverTexts::flyOverAndLong);

        // Entry k of kKnobs picks both the channel and the member function, so connection k always
        // matches knob k.
        for (int k = 0; k < knobCount; ++k)
            connections[k] = parts.ownWiring(new IMixerConn(*knobs[k], kKnobs[k].channel,
                kKnobs[k].volume ? &IMixer::volumeChanged : &IMixer::panChanged));

        for (int k = 0; k < knobCount; ++k)
            mixerCanvas->addToCell(knobs[k], columnOf(kKnobs[k].channel), knobRow(kKnobs[k]));
        for (int k = 0; k < labelCount; ++k)
            mixerCanvas->addToCell(channelLabels[k], columnOf(labelChannel(k)), labelRow(labelChannel(k)));

        // The knob columns and rows take the room the frame has beyond the
        // knobs' minimum sizes; the gaps stay one default cell.
        const ISize cell = IMultiCellCanvas::defaultCell();
        for (unsigned long column = 2; column <= 16; column += 2)
            mixerCanvas->setColumnWidth(column, cell.width(), true);
        // Column 17 and row 15 are fixed margins after the last control column and row; they do
        // not grow with the frame.
        mixerCanvas->setColumnWidth(17, cell.width(), false);
        for (unsigned long row : { 5, 7, 12, 14 })
            mixerCanvas->setRowHeight(row, cell.height(), true);
        mixerCanvas->setRowHeight(15, cell.height(), false);

        // Values before any connection observes a knob: opening sends nothing.
        const IFont knobFont("Arial", 6);
        for (int k = 0; k < knobCount; ++k) {
            if (!kKnobs[k].volume)
                continue;
            // The range is set before any value, so 63 lies inside 0 to 127, the range one data
            // byte carries.
            knobs[k]->setArmRange(IRange(0, 127));
            knobs[k]->setMinimumSize(ISize(69, 72));
        }
        // Walks channels 1 to 16 and finds each channel's volume knob, so the values are set in
        // channel order rather than id order.
        for (unsigned long channel = 1; channel <= 16; ++channel)
            for (int k = 0; k < knobCount; ++k)
                if (kKnobs[k].volume && kKnobs[k].channel == channel)
                    knobs[k]->setValue(63);
        for (int k = 0; k < knobCount; ++k)
            if (kKnobs[k].volume)
                knobs[k]->setFont(knobFont);
        for (int k = 0; k < knobCount; ++k) {
            if (kKnobs[k].volume)
                continue;
            knobs[k]->setArmRange(IRange(0, 127));
            knobs[k]->setMinimumSize(ISize(31, 60));
            knobs[k]->setValue(63);
        }

        // Screens wider than 800 pixels get the 8-point font, narrower ones the 10-point font.
        const IFont labelFont("Helv", WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN) > 800 ? 8 : 10);
        for (IStaticText* label : channelLabels)
            label->setFont(labelFont);
        for (int k = 0; k < labelCount; ++k) {
            IStaticText* label = channelLabels[k];
            label->setAlignment(IStaticText::centerCenter);
            // Label 0 reads "Channel 9", label 8 reads "Channel 1".
            label->setText("Channel " + std::to_string(labelChannel(k)));
            label->setForegroundColor(IColor(IColor::darkGreen));
            label->setMinimumSize(ISize(69, 16));
            label->setBackgroundColor(IColor(IColor::black));
        }

        setFocus();
        setAutoDeleteObject();
        setClient(mixerCanvas);
        setBorderHeight(2);
    } catch (...) {
        // What was built goes with the part; the object is freed by the
        // failed construction, not by its window.
        setAutoDeleteObject(false);
        throw;
    }
}

bool IMixer::makeConnections()
{
    // Until this runs, no knob notifies, so the values set in the constructor sent nothing. After
    // it, connection k observes knob k with the mixer as its target. Always returns true.
    enableNotification();
    mixerCanvas->enableNotification();
    for (ICircularSlider* knob : knobs)
        knob->enableNotification();
    for (IStaticText* label : channelLabels)
        label->enableNotification();
    for (int k = 0; k < knobCount; ++k)
        connections[k]->connect(*knobs[k], *this);
    return true;
}

void IMixer::volumeChanged(unsigned long channel, short value)
{
    sendControlChange(channel, kVolumeController, value);
}

void IMixer::panChanged(unsigned long channel, short value)
{
    sendControlChange(channel, kPanController, value);
}

void IMixer::sendControlChange(unsigned long channel, std::uint8_t controller, short value)
{
    // Between the lock and the hand-over nothing may fail: the buffer's lock
    // is given back only by sendMessages.
    const MINSTANCE application = midi->applicationInstance();
    MidiMessageRecord* record = midi->lockSendBuffer();
    record->source = application;
    record->time = 0;
    record->track = 0;
    // Channel 1 gives status 0xB0 and channel 16 gives 0xBF; the value is cut to one byte, and the
    // knobs' range of 0 to 127 keeps it a valid data byte.
    record->status = static_cast<std::uint8_t>(0xB0 + channel - 1);
    record->data1 = controller;
    record->data2 = static_cast<std::uint8_t>(value);
    // Sends the one record just filled; this also gives the buffer's lock back.
    midi->sendMessages(1);
}

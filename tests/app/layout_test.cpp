// The main window as a user sees it on an 800 x 600 desktop (the small font
// set) and a 1024 x 768 desktop (the large one): every panel and group box
// whole inside what holds it, every control inside its group box and clear
// of its neighbours, every text readable in full, and an information line
// at least one text line high. Each case saves a picture of the window under
// the build tree for people to look at.
#include "framefixture.hpp"

#include "gmtables.hpp"

#include <gmock/gmock.h>

#include <QAbstractSpinBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QWidget>

#include <filesystem>
#include <sstream>

namespace {

using namespace mainwindow;

struct Desktop {
    const char* name;
    long width, height;
    IMidiVelkora::FontSet fontSet;
};

void PrintTo(const Desktop& d, std::ostream* out)
{
    *out << d.name;
}

std::string describe(const QRect& r)
{
    std::ostringstream out;
    out << "(" << r.x() << "," << r.y() << " " << r.width() << " x " << r.height() << ")";
    return out.str();
}

class LayoutTest : public FrameTest, public testing::WithParamInterface<Desktop> {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        overrideDesktopSize(GetParam().width, GetParam().height);
        writeProfile(LoopbackProbe::loopbackName());
        ASSERT_NE(build(), nullptr);
        frame->show();
        ITestDriver::processEvents(100);
    }

    QWidget* widget(unsigned long offset) const
    {
        IWindow* window = ITestDriver::find(frame, ID_MAIN_FRAME + offset);
        return window ? window->handle() : nullptr;
    }

    // A window's rectangle in the coordinates of one of its ancestors.
    static QRect rectIn(const QWidget* w, const QWidget* ancestor)
    {
        return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size());
    }

    // The line a group box draws around its controls, in its parent's
    // coordinates, and the place of its title.
    static QRect groupFrame(
        const QGroupBox* box, ITestDriver::GroupBoxPart part = ITestDriver::GroupBoxPart::line)
    {
        return ITestDriver::groupBoxPart(box, part).translated(box->pos());
    }
};

TEST_P(LayoutTest, FontSetFollowsTheDesktop)
{
    EXPECT_EQ(frame->fontSet(), GetParam().fontSet);
}

// Every part whole inside what holds it, no two parts over one another and
// every text shown whole (the test driver's account of what a person sees
// wrong); the four panels, besides, lie apart. The picture of the window is
// saved first.
TEST_P(LayoutTest, EveryPartLiesWithinWhatHoldsIt)
{
    std::filesystem::create_directories(KELVORAN_SCREENSHOT_DIR);
    const std::string picture
        = std::string(KELVORAN_SCREENSHOT_DIR) + "/main-window-" + GetParam().name + ".png";
    EXPECT_TRUE(ITestDriver::grab(frame, picture)) << picture;

    EXPECT_THAT(ITestDriver::layoutFaults(frame), testing::IsEmpty());

    QWidget* panelCanvas = widget(kPanelCanvas);
    std::vector<QRect> panels;
    for (unsigned long panelId : { kVolumePanel, kControllerPanel, kNotePanel, kProgramPanel }) {
        const QRect inCanvas = rectIn(widget(panelId), panelCanvas);
        for (const QRect& other : panels)
            EXPECT_FALSE(other.intersects(inCanvas)) << "panel " << panelId << " overlaps another panel";
        panels.push_back(inCanvas);
    }
}

// Each group box's line runs around its controls, clear of them, and its
// title lies within the box; the controls of a panel do not overlap.
TEST_P(LayoutTest, GroupBoxesFrameTheirControlsAndNothingOverlaps)
{
    struct Group {
        unsigned long group;
        std::vector<unsigned long> inside, outside;
    };
    std::vector<unsigned long> notes(std::begin(kNoteOffsets), std::end(kNoteOffsets));
    std::vector<unsigned long> playNote = { kOctaveText, kOctaveSpin, kAllSoundsOff };
    playNote.insert(playNote.end(), notes.begin(), notes.end());
    const Group groups[] = {
        { kPlayNoteGroup, playNote, {} },
        { kControllersGroup, { kControllerList, kControllerValueSpin }, { kChannelText, kChannelSpin } },
        { kProgramChangeGroup, { kProgramNumberText, kProgramSpin, kGmSynthBox, kGmLabel }, {} },
    };
    for (const Group& g : groups) {
        auto* box = qobject_cast<QGroupBox*>(widget(g.group));
        ASSERT_NE(box, nullptr);
        const QRect line = groupFrame(box);
        const QRect title = groupFrame(box, ITestDriver::GroupBoxPart::title);
        EXPECT_TRUE(box->geometry().contains(title)) << "title of group " << g.group << " is cut";
        EXPECT_GE(title.width(), box->fontMetrics().horizontalAdvance(box->title())) << "group " << g.group;
        std::vector<QRect> placed;
        for (unsigned long id : g.inside) {
            const QRect control = widget(id)->geometry();
            // Strictly inside the line: the line stays visible all round.
            EXPECT_TRUE(line.adjusted(1, 1, -1, -1).contains(control))
                << "window " << id << " " << describe(control) << " is not inside the line " << describe(line)
                << " of group " << g.group;
            EXPECT_FALSE(title.intersects(control)) << "window " << id << " covers the title of " << g.group;
            for (const QRect& other : placed)
                EXPECT_FALSE(other.intersects(control)) << "window " << id << " overlaps a neighbour";
            placed.push_back(control);
        }
        for (unsigned long id : g.outside) {
            const QRect control = widget(id)->geometry();
            EXPECT_FALSE(box->geometry().intersects(control))
                << "window " << id << " overlaps group " << g.group;
            for (const QRect& other : placed)
                EXPECT_FALSE(other.intersects(control)) << "window " << id << " overlaps a neighbour";
            placed.push_back(control);
        }
    }
    // The volume panel: its text, the knob and "Reset" one below the other.
    const QRect text = widget(kVolumeText)->geometry();
    const QRect knob = widget(kVolumeKnob)->geometry();
    const QRect reset = widget(kResetButton)->geometry();
    EXPECT_LE(text.bottom(), knob.top());
    EXPECT_LE(knob.bottom(), reset.top());
}

// Every text shows whole in the font of its set: the longest General MIDI
// name, and the largest value of each spin button (the texts shown now are
// measured with the rest of what a person sees, above).
TEST_P(LayoutTest, EveryTextFitsItsWindow)
{
    auto* gmLabel = qobject_cast<QLabel*>(widget(kGmLabel));
    const QFontMetrics gmMetrics(gmLabel->font());
    for (const char* name : GMProgramNames) {
        EXPECT_LE(gmMetrics.horizontalAdvance(QString::fromLatin1(name)), gmLabel->contentsRect().width())
            << "\"" << name << "\" is cut";
        EXPECT_LE(gmMetrics.height(), gmLabel->height()) << "\"" << name << "\" is cut";
    }

    struct Spin {
        unsigned long id;
        const char* largest;
    };
    for (const Spin& s : { Spin { kProgramSpin, "127" }, Spin { kOctaveSpin, "8" },
             Spin { kControllerValueSpin, "127" }, Spin { kChannelSpin, "16" } }) {
        auto* spin = qobject_cast<QAbstractSpinBox*>(widget(s.id));
        QLineEdit* field = spin->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        const QFontMetrics metrics(field->font());
        EXPECT_LE(metrics.horizontalAdvance(QString::fromLatin1(s.largest)), field->width())
            << "spin button " << s.id;
        EXPECT_LE(metrics.tightBoundingRect(QString::fromLatin1(s.largest)).height(), field->height())
            << "the digits of spin button " << s.id << " are cut";
    }
}

// The spin buttons show their digits dark green on black in the font of
// the set, in the field itself and not only around it.
TEST_P(LayoutTest, SpinButtonDigitsShowInTheirColoursAndFont)
{
    for (unsigned long id : { kProgramSpin, kOctaveSpin, kControllerValueSpin, kChannelSpin }) {
        QWidget* spin = widget(id);
        QLineEdit* field = spin->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->palette().color(QPalette::Base), QColor(0, 0, 0)) << "spin button " << id;
        EXPECT_EQ(field->palette().color(QPalette::Text), QColor(0, 146, 0)) << "spin button " << id;
        EXPECT_EQ(field->font(), spin->font()) << "spin button " << id;
    }
}

// The information line: below the client, inside the frame, a field at least
// one line of its text high.
TEST_P(LayoutTest, InformationAreaIsATextLineHigh)
{
    QWidget* info = widget(kInfoArea);
    QWidget* window = frame->handle();
    const QRect line = rectIn(info, window);
    const QRect client = rectIn(frame->client()->handle(), window);
    EXPECT_TRUE(window->rect().contains(line)) << describe(line);
    EXPECT_LE(client.bottom(), line.top()) << "the client covers the information area";
    EXPECT_GE(info->height(), QFontMetrics(info->font()).height() + 2)
        << "information area " << describe(line);

    // A long text shows in it as it does for the fly-over help.
    child<IInfoArea>(ID_MAIN_FRAME + kInfoArea)->setText("Select the MIDI Channel Messages will be sent on");
    ITestDriver::processEvents();
    EXPECT_GE(line.width(), QFontMetrics(info->font()).horizontalAdvance(info->property("text").toString()));
}

INSTANTIATE_TEST_SUITE_P(OnDesktops, LayoutTest,
    testing::Values(Desktop { "800x600", 800, 600, IMidiVelkora::FontSet::small },
        Desktop { "1024x768", 1024, 768, IMidiVelkora::FontSet::large }),
    [](const testing::TestParamInfo<Desktop>& info) { return std::string("Desktop") + info.param.name; });

} // namespace

// Window parts: what a part keeps is deleted once, wiring first and then in
// the order kept; its fly-over help; initializePart's order; and a part whose
// construction fails leaves nothing behind.
#include "classlibfixture.hpp"
#include "ivpart.hpp"

#include <random>
#include <stdexcept>

namespace {

// Writes its number into a log when deleted.
struct Probe {
    Probe(std::vector<int>& log, int number)
        : log(log)
        , number(number)
    {
    }
    ~Probe() { log.push_back(number); }
    std::vector<int>& log;
    int number;
};

// A frame part that records the order of its wiring and its ready signal.
class TestPart : public IVFramePart<TestPart> {
public:
    static const INotificationId readyId;
    static const IVPartDefaults partDefaults;

    TestPart(std::vector<int>& log, bool failHalfWay)
        : IVFramePart(901, IWindow::desktopWindow(), nullptr, IRectangle(10, 10, 210, 110))
        , log(log)
    {
        canvas = parts.own(new ICanvas(FID_CLIENT, this, this));
        button = parts.own(new IPushButton(902, canvas, canvas));
        parts.own(new Probe(log, 1));
        parts.ownWiring(new Probe(log, 0));
        if (failHalfWay)
            throw IAccessError("The part cannot be built.");
        setClient(canvas);
    }

    bool makeConnections()
    {
        log.push_back(readyNotified ? -1 : 10);
        return true;
    }
    bool readyNotified = false;
    std::vector<int>& log;
    ICanvas* canvas = nullptr;
    IPushButton* button = nullptr;
};
const INotificationId TestPart::readyId = "TestPart::readyId";
const IVPartDefaults TestPart::partDefaults
    = { IVPartDefaults::Edge::left, 0, 0, 1, 1, IStyle(), IWindow::visible, "Test Part" };

class ReadyWatcher : public IObserver {
public:
    explicit ReadyWatcher(TestPart& part)
        : part(part)
    {
    }
    IObserver& dispatchNotificationEvent(const INotificationEvent& event) override
    {
        if (event.notificationId() == TestPart::readyId)
            part.readyNotified = true;
        return *this;
    }
    TestPart& part;
};

using VPartTest = ClassLibTest;

} // namespace

// A seeded run of objects kept as wiring or as others, released at random
// points, against a plain model: wiring in the order kept, then the others
// in the order kept; each object deleted exactly once.
TEST(VPartOwner, DeletesWiringFirstThenEverythingInTheOrderKept)
{
    std::mt19937 random(20240611);
    std::vector<int> log;
    std::vector<int> model;
    std::vector<int> wiring, others;
    int next = 0;
    {
        IVPartOwner owner;
        for (int step = 0; step < 2000; ++step) {
            const int choice = static_cast<int>(random() % 10);
            if (choice < 4) {
                owner.ownWiring(new Probe(log, next));
                wiring.push_back(next++);
            } else if (choice < 9) {
                owner.own(new Probe(log, next));
                others.push_back(next++);
            } else {
                owner.release();
                model.insert(model.end(), wiring.begin(), wiring.end());
                model.insert(model.end(), others.begin(), others.end());
                wiring.clear();
                others.clear();
                ASSERT_EQ(log, model) << "after step " << step;
            }
        }
    }
    // What was kept after the last release goes with the owner.
    model.insert(model.end(), wiring.begin(), wiring.end());
    model.insert(model.end(), others.begin(), others.end());
    EXPECT_EQ(log, model);
}

// Both kinds of fly-over help: the texts come from the string table at the
// named offsets, and released help lets the frame go and takes its text
// window with it.
TEST_F(VPartTest, FlyOverHelpReadsTheStringTableAndLetsTheFrameGo)
{
    struct Case {
        IVPartOwner::FlyOverTexts texts;
        long longOffset;
    };
    for (const Case& c : { Case { IVPartOwner::FlyOverTexts::flyOverOnly, 0 },
             Case { IVPartOwner::FlyOverTexts::flyOverAndLong, 10000 } }) {
        IVPartOwner owner;
        auto* info = owner.own(new IInfoArea(frame));
        const IVPartOwner::FlyOverHelp help = owner.addFlyOverHelp(*frame, 911, info, c.texts);
        EXPECT_EQ(help.handler->flyTextStringTableOffset(), 5000);
        EXPECT_EQ(help.handler->longStringTableOffset(), c.longOffset);
        EXPECT_EQ(help.handler->flyTextControl(), help.text);
        EXPECT_EQ(help.handler->longTextControl(), info);
        EXPECT_EQ(help.handler->initialDelayTime(), 1000ul);
        EXPECT_EQ(help.handler->delayTime(), 1000ul);
        ASSERT_EQ(frame->handlers().size(), 1u);
        EXPECT_EQ(frame->handlers().front(), help.handler);

        owner.release();
        EXPECT_TRUE(frame->handlers().empty());
        EXPECT_EQ(frame->windowWithId(911), nullptr);
    }
}

// initializePart wires the part before it signals ready, and returns it.
TEST_F(VPartTest, InitializePartWiresBeforeItSignalsReady)
{
    std::vector<int> log;
    auto* part = new TestPart(log, false);
    ReadyWatcher watcher(*part);
    part->enableNotification();
    watcher.handleNotificationsFor(*part);

    EXPECT_EQ(&part->initializePart(), part);
    EXPECT_TRUE(part->readyNotified);
    EXPECT_EQ(log, std::vector<int>({ 10 }));
    EXPECT_EQ(TestPart::defaultTitle(), "Test Part");

    watcher.stopHandlingNotificationsFor(*part);
    delete part;
    EXPECT_EQ(log, std::vector<int>({ 10, 0, 1 }));
}

// A constructor that fails half-way: what the part had built is deleted
// before the failure leaves it, its windows with it.
TEST_F(VPartTest, FailedConstructionLeavesNothingBehind)
{
    std::vector<int> log;
    EXPECT_THROW(TestPart(log, true), IAccessError);
    EXPECT_EQ(log, std::vector<int>({ 0, 1 }));
    EXPECT_EQ(IWindow::desktopWindow()->windowWithId(902), nullptr);
    EXPECT_EQ(IWindow::desktopWindow()->windowWithId(901, false), nullptr);
}

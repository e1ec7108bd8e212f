// The service over a scripted port backend, with no port system: ports that
// cannot be opened, that fail while sending, that vanish; input from a port;
// the loopback as a port like any other.
#include "scriptedports.hpp"
#include "servicefixture.hpp"

#include <algorithm>
#include <mutex>
#include <random>
#include <utility>

using namespace midiservice_test;

namespace {

using Bytes = std::vector<std::uint8_t>;

class ScriptedPortsTest : public ServiceTest {
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<ScriptedPorts>();
        ports = backend.get();
        service_ = std::make_unique<midiservice::PortService>(std::move(backend));
    }

    // A port of the backend and its instance, listed by a scan.
    std::pair<ScriptedPort*, MINSTANCE> addPort(const char* name, bool input = true, bool output = true)
    {
        ScriptedPort* port = &ports->add(name, input, output);
        const MINSTANCE handle = findInstance(name);
        EXPECT_NE(handle, 0u) << name;
        return { port, handle };
    }

    ScriptedPorts* ports = nullptr;
};

class Ports : public ScriptedPortsTest { };

TEST_F(Ports, ListedBeforeTheLoopbackWithTheirDirections)
{
    addPort("Both");
    addPort("Out only", false, true);
    addPort("In only", true, false);
    const auto rows = listInstances();
    ASSERT_EQ(rows.size(), 4u);
    const std::pair<std::string, ULONG> expected[] = {
        { "Both", kMidiAttrToPort | kMidiAttrFromPort },
        { "Out only", kMidiAttrToPort },
        { "In only", kMidiAttrFromPort },
        { kMidiLoopbackInstanceName, kMidiAttrToPort | kMidiAttrFromPort },
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(
            std::string(rows[i].name, kMidiNameLength), midiservice::paddedName(expected[i].first.c_str()))
            << i;
        EXPECT_EQ(rows[i].attributes, expected[i].second) << i;
        EXPECT_EQ(rows[i].classNumber, kMidiHardwareClass) << i;
    }
}

// A direction that cannot be opened gives 7002 and leaves nothing open; the
// next enable tries again.
TEST_F(Ports, APortThatCannotBeOpenedGivesAHardwareFailure)
{
    struct Case {
        const char* what;
        int outputRefusals;
        int inputRefusals;
        ULONG flags;
    } cases[] = {
        { "output refused", 1, 0, kMidiEnableSend },
        { "input refused", 0, 1, kMidiEnableReceive },
        { "input refused after the output opened", 0, 1, kMidiEnableSend | kMidiEnableReceive },
        { "output refused, input not tried", 1, 0, kMidiEnableSend | kMidiEnableReceive },
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "Synth " + std::to_string(++n);
        auto [port, handle] = addPort(name.c_str());
        port->refuseOutputs(c.outputRefusals);
        port->refuseInputs(c.inputRefusals);
        EXPECT_EQ(MIDIEnableInstance(handle, c.flags), kMidiErrHardware) << c.what;
        EXPECT_FALSE(port->outputOpen()) << c.what;
        EXPECT_FALSE(port->inputOpen()) << c.what;
        EXPECT_EQ(MIDIEnableInstance(handle, c.flags), kMidiOk) << c.what;
        EXPECT_EQ(port->outputOpen(), (c.flags & kMidiEnableSend) != 0) << c.what;
        EXPECT_EQ(port->inputOpen(), (c.flags & kMidiEnableReceive) != 0) << c.what;
    }
    auto [outOnly, handle] = addPort("Out only", false, true);
    EXPECT_EQ(MIDIEnableInstance(handle, kMidiEnableReceive), kMidiOk) << "a direction the port lacks";
    EXPECT_FALSE(outOnly->inputOpen());
}

// A port that loses what it is sent holds up neither the sender nor the other
// instances linked from it, and works again once the port does.
TEST_F(Ports, APortThatFailsWhileSendingLosesOnlyItsOwnMessages)
{
    auto [synth, handle] = addPort("Synth");
    const MINSTANCE app = create("app");
    const MINSTANCE probe = create("probe");
    ASSERT_EQ(MIDIEnableInstance(handle, kMidiEnableSend), kMidiOk);
    ASSERT_EQ(MIDIAddLink(app, handle, 0, 0), kMidiOk);
    ASSERT_EQ(MIDIAddLink(app, probe, 0, 0), kMidiOk);

    synth->failSends(true);
    EXPECT_EQ(send(message(app, 0x90, 60, 100)), kMidiOk);
    SysExRecord sysex { app, 0, 0, { 0xF0, 0x7D, 0x01, 0xF7 } };
    EXPECT_EQ(MIDISendSysexMessage(&sysex, 16, 0), kMidiOk);
    EXPECT_EQ(synth->lost(), 2);
    EXPECT_TRUE(synth->written().empty());
    EXPECT_EQ(retrieve(probe).size(), 2u) << "the note and the SysEx record";

    synth->failSends(false);
    EXPECT_EQ(send(message(app, 0x90, 61, 100)), kMidiOk);
    EXPECT_EQ(synth->written(), (std::vector<Bytes> { { 0x90, 61, 100, 0 } }));
    EXPECT_EQ(retrieve(probe).at(0).data1, 61);
}

// What the error watcher heard.
struct HeardErrors {
    std::mutex lock;
    std::vector<std::pair<MINSTANCE, std::string>> told;

    static void hear(MINSTANCE instance, const char* text, void* self)
    {
        auto* heard = static_cast<HeardErrors*>(self);
        std::lock_guard<std::mutex> guard(heard->lock);
        heard->told.emplace_back(instance, text);
    }
    std::vector<std::pair<MINSTANCE, std::string>> take()
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::exchange(told, {});
    }
};

// A port that refuses messages is told once per run of refusals, in the
// port's words; the loopback is never told of.
TEST_F(Ports, ARefusedSendIsToldOncePerRun)
{
    auto [synth, handle] = addPort("Synth");
    const MINSTANCE app = create("app");
    ASSERT_EQ(MIDIEnableInstance(handle, kMidiEnableSend), kMidiOk);
    ASSERT_EQ(MIDIAddLink(app, handle, 0, 0), kMidiOk);
    HeardErrors heard;
    ASSERT_EQ(MIDIWatchErrors(&HeardErrors::hear, &heard, 0), kMidiOk);
    const std::vector<std::pair<MINSTANCE, std::string>> once = { { handle, kScriptedSendFailure } };

    synth->failSends(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(send(message(app, 0x90, 60, 100)), kMidiOk);
    SysExRecord sysex { app, 0, 0, { 0xF0, 0x7D, 0x01, 0xF7 } };
    EXPECT_EQ(MIDISendSysexMessage(&sysex, 16, 0), kMidiOk);
    EXPECT_EQ(heard.take(), once) << "a run of four refusals is told once";

    synth->failSends(false);
    EXPECT_EQ(send(message(app, 0x90, 61, 100)), kMidiOk);
    synth->failSends(true);
    EXPECT_EQ(send(message(app, 0x90, 62, 100)), kMidiOk);
    EXPECT_EQ(heard.take(), once) << "a message that went out ends the run";

    ASSERT_EQ(MIDIWatchErrors(nullptr, nullptr, 0), kMidiOk);
    synth->failSends(false);
    send(message(app, 0x90, 63, 100));
    synth->failSends(true);
    send(message(app, 0x90, 64, 100));
    EXPECT_TRUE(heard.take().empty()) << "a removed watcher hears nothing";
}

// A port system the listing could not use is told to a watcher when it is
// set, and to the watcher there is when it first appears; one that stays is
// not told again at every listing.
TEST_F(Ports, APortSystemThatCannotBeUsedIsTold)
{
    ports->setProblems({ "The sequencer is busy." });
    listInstances();
    HeardErrors heard;
    ASSERT_EQ(MIDIWatchErrors(&HeardErrors::hear, &heard, 0), kMidiOk);
    using Told = std::vector<std::pair<MINSTANCE, std::string>>;
    EXPECT_EQ(heard.take(), (Told { { 0, "The sequencer is busy." } }));
    listInstances();
    EXPECT_TRUE(heard.take().empty());
    ports->setProblems({ "The sequencer is busy.", "The other one is gone." });
    listInstances();
    EXPECT_EQ(heard.take(), (Told { { 0, "The other one is gone." } }));
    ports->setProblems({});
    listInstances();
    ports->setProblems({ "The sequencer is busy." });
    listInstances();
    EXPECT_EQ(heard.take(), (Told { { 0, "The sequencer is busy." } })) << "told again after it went away";
    ASSERT_EQ(MIDIWatchErrors(nullptr, nullptr, 0), kMidiOk);
}

// A closed port that vanishes leaves the list and its handle; an open one
// stays listed while it is open, loses what it is sent, cannot be opened
// again (7002), and keeps its handle if it comes back before it is closed.
TEST_F(Ports, APortThatVanishes)
{
    auto [closed, closedHandle] = addPort("Closed");
    auto [open, openHandle] = addPort("Open");
    const MINSTANCE app = create("app");
    ASSERT_EQ(MIDIAddLink(app, closedHandle, 0, 0), kMidiOk);
    ASSERT_EQ(MIDIEnableInstance(openHandle, kMidiEnableSend | kMidiEnableReceive), kMidiOk);
    ASSERT_EQ(MIDIAddLink(app, openHandle, 0, 0), kMidiOk);
    ASSERT_EQ(MIDIAddLink(openHandle, app, 0, 0), kMidiOk);

    closed->vanish();
    open->vanish();
    auto rows = listInstances();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].instance, openHandle) << "open: still listed";
    EXPECT_EQ(std::string(rows[1].name, kMidiNameLength), kMidiLoopbackInstanceName)
        << "the loopback stays last";
    EXPECT_EQ(MIDIEnableInstance(closedHandle, kMidiEnableSend), kMidiErrInvalidInstance);
    MidiLinkInfo links[2];
    ASSERT_EQ(MIDIQueryInstanceLinks(app, links, 2, 0), kMidiOk);
    EXPECT_EQ(links[0].target, openHandle) << "the link to the closed port went with it";
    EXPECT_EQ(links[1].source, openHandle);

    EXPECT_EQ(send(message(app, 0x90, 60, 100)), kMidiOk);
    EXPECT_EQ(open->lost(), 1);

    open->comeBack();
    EXPECT_EQ(findInstance("Open"), openHandle);
    EXPECT_EQ(send(message(app, 0x90, 62, 100)), kMidiOk);
    EXPECT_EQ(open->written(), (std::vector<Bytes> { { 0x90, 62, 100, 0 } }));

    open->vanish();
    ASSERT_EQ(MIDIDisableInstance(openHandle, kMidiEnableSend), kMidiOk);
    EXPECT_EQ(MIDIEnableInstance(openHandle, kMidiEnableSend), kMidiErrHardware);
    ASSERT_EQ(MIDIDisableInstance(openHandle, kMidiEnableReceive), kMidiOk);
    EXPECT_EQ(listInstances().size(), 1u) << "closed now: it leaves the list";
    EXPECT_EQ(MIDIEnableInstance(openHandle, kMidiEnableSend), kMidiErrInvalidInstance);

    closed->comeBack();
    const MINSTANCE again = findInstance("Closed");
    EXPECT_NE(again, 0u);
    EXPECT_NE(again, closedHandle) << "a port that left the list comes back as a new instance";
}

// Ports that the program opens and closes, that vanish and come back while
// the service looks at them now and then, against a plain model, with seeded
// random steps. An open port that is gone is lost at the next look: closed,
// told once, and kept in the list under its handle; once it is listed again,
// a look opens again what was open, and tells so once. A direction the
// program closes while its port is lost stays closed.
TEST_F(Ports, LostPortsFollowTheModel)
{
    using Change = std::pair<MINSTANCE, ULONG>;
    for (unsigned seed : { 21u, 22u, 23u }) {
        service_.reset();
        SetUp();
        std::vector<Change> told;
        ASSERT_EQ(MIDIWatchPorts(
                      [](MINSTANCE handle, ULONG present, void* to) {
                          static_cast<std::vector<Change>*>(to)->emplace_back(handle, present);
                      },
                      &told, 0),
            kMidiOk);
        struct Model {
            ScriptedPort* port = nullptr;
            MINSTANCE handle = 0;
            ULONG open = 0;
            ULONG lost = 0;
        };
        std::vector<Model> model;
        for (const char* name : { "P0", "P1", "P2" }) {
            auto [port, handle] = addPort(name);
            model.push_back({ port, handle });
        }
        std::mt19937 random(seed);
        std::vector<Change> expected;
        for (int step = 0; step < 400; ++step) {
            Model& m = model[random() % model.size()];
            const ULONG direction = random() % 2 == 0 ? kMidiEnableSend : kMidiEnableReceive;
            const unsigned action = random() % 100;
            if (action < 30 && !m.port->gone()) {
                ASSERT_EQ(MIDIEnableInstance(m.handle, direction), kMidiOk)
                    << "seed " << seed << " step " << step;
                m.open |= direction;
                m.lost &= ~direction;
            } else if (action < 50 && m.handle != 0) {
                ASSERT_EQ(MIDIDisableInstance(m.handle, direction), kMidiOk)
                    << "seed " << seed << " step " << step;
                m.open &= ~direction;
                m.lost &= ~direction;
            } else if (action < 70) {
                if (m.port->gone())
                    m.port->comeBack();
                else
                    m.port->vanish();
            } else {
                const auto passStart = static_cast<std::ptrdiff_t>(told.size());
                service_->checkPorts();
                bool anyLost = false;
                for (Model& each : model) {
                    if (each.open != 0 && each.port->gone()) {
                        each.lost = each.open;
                        each.open = 0;
                        expected.emplace_back(each.handle, 0);
                    }
                    anyLost = anyLost || each.lost != 0;
                }
                for (Model& each : model) {
                    if (anyLost && each.lost != 0 && !each.port->gone()) {
                        each.open |= each.lost;
                        each.lost = 0;
                        expected.emplace_back(each.handle, 1);
                    }
                }
                // One look tells in the order of the list, which the model does not keep.
                std::sort(told.begin() + passStart, told.end());
                std::sort(expected.begin() + passStart, expected.end());
            }
            // A look at the list: a closed port that is gone leaves it, and
            // comes back under a new handle.
            for (Model& each : model) {
                const MINSTANCE handle = findInstance(each.port->name());
                if (each.port->gone() && each.open == 0 && each.lost == 0) {
                    ASSERT_EQ(handle, 0u) << "seed " << seed << " step " << step;
                } else if (each.handle != 0) {
                    ASSERT_EQ(handle, each.handle) << "seed " << seed << " step " << step;
                }
                each.handle = handle;
                ASSERT_EQ(each.port->outputOpen(), (each.open & kMidiEnableSend) != 0)
                    << "seed " << seed << " step " << step << " " << each.port->name();
                ASSERT_EQ(each.port->inputOpen(), (each.open & kMidiEnableReceive) != 0)
                    << "seed " << seed << " step " << step << " " << each.port->name();
            }
            ASSERT_EQ(told, expected) << "seed " << seed << " step " << step;
        }
        ASSERT_EQ(MIDIWatchPorts(nullptr, nullptr, 0), kMidiOk);
    }
}

// A lost port loses nothing of its links: once open again it carries both
// ways, and what was sent while it was lost went nowhere.
TEST_F(Ports, ALostPortCarriesAgainOnceItIsBack)
{
    auto [synth, handle] = addPort("Synth");
    const MINSTANCE app = create("app");
    ASSERT_EQ(MIDIEnableInstance(handle, kMidiEnableSend | kMidiEnableReceive), kMidiOk);
    ASSERT_EQ(MIDIAddLink(app, handle, 0, 0), kMidiOk);
    ASSERT_EQ(MIDIAddLink(handle, app, 0, 0), kMidiOk);

    synth->vanish();
    service_->checkPorts();
    EXPECT_EQ(send(message(app, 0x90, 60, 100)), kMidiOk);
    EXPECT_EQ(synth->lost(), 0) << "a lost port is not written";
    synth->comeBack();
    service_->checkPorts();
    EXPECT_EQ(send(message(app, 0x90, 61, 100)), kMidiOk);
    EXPECT_EQ(synth->written(), (std::vector<Bytes> { { 0x90, 61, 100, 0 } }));
    const MINSTANCE marker = markerInto(app);
    synth->arrive({ 0x91, 64, 90 });
    ASSERT_EQ(send(message(marker, 0xFE, 0, 0)), kMidiOk);
    const auto got = retrieve(app);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].source, handle);
    EXPECT_EQ(got[0].status, 0x91);
}

// What arrives at a port reaches the instances linked from it while its
// input is open: a record as it came, a SysEx message in four-byte records.
TEST_F(Ports, InputReachesLinkedInstancesWhileTheInputIsOpen)
{
    auto [synth, handle] = addPort("Synth");
    const MINSTANCE app = create("app");
    const MINSTANCE marker = markerInto(app);
    ASSERT_EQ(MIDIAddLink(handle, app, 0, 0), kMidiOk);
    synth->arrive({ 0x90, 1, 1 });
    ASSERT_EQ(MIDIEnableInstance(handle, kMidiEnableReceive), kMidiOk);
    synth->arrive({ 0x91, 64, 90 });
    synth->arrive({ 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 });
    ASSERT_EQ(MIDIDisableInstance(handle, kMidiEnableReceive), kMidiOk);
    synth->arrive({ 0x90, 2, 1 });
    ASSERT_EQ(send(message(marker, 0xFE, 0, 0)), kMidiOk);

    const auto got = retrieve(app);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].source, handle);
    EXPECT_EQ(got[0].status, 0x91);
    EXPECT_EQ(got[0].data1, 64);
    const std::uint8_t sysex[8] = { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7, 0, 0 };
    EXPECT_EQ(std::memcmp(&got[1].status, sysex, 4), 0);
    EXPECT_EQ(std::memcmp(&got[2].status, sysex + 4, 4), 0);
    EXPECT_EQ(got[3].source, marker);
}

// The loopback carries in the directions that are open, like any port, and
// linked to itself passes a message on once.
TEST_F(Ports, TheLoopbackIsAPortLikeAnyOther)
{
    const MINSTANCE app = create("app");
    const MINSTANCE probe = create("probe");
    const MINSTANCE marker = markerInto(probe);
    ASSERT_EQ(MIDIAddLink(app, loopback(), 0, 0), kMidiOk);
    ASSERT_EQ(MIDIAddLink(loopback(), probe, 0, 0), kMidiOk);
    ASSERT_EQ(MIDIAddLink(loopback(), loopback(), 0, 0), kMidiOk);

    struct Case {
        ULONG open;
        bool arrives;
    } cases[] = { { 0, false }, { kMidiEnableSend, false }, { kMidiEnableReceive, false },
        { kMidiEnableSend | kMidiEnableReceive, true } };
    std::uint8_t note = 0;
    for (const Case& c : cases) {
        ASSERT_EQ(MIDIDisableInstance(loopback(), kMidiEnableSend | kMidiEnableReceive), kMidiOk);
        if (c.open != 0) {
            ASSERT_EQ(MIDIEnableInstance(loopback(), c.open), kMidiOk);
        }
        ASSERT_EQ(send(message(app, 0x90, ++note, 1)), kMidiOk);
        ASSERT_EQ(send(message(marker, 0xFE, 0, 0)), kMidiOk);
        const auto got = retrieve(probe);
        ASSERT_EQ(got.size(), c.arrives ? 2u : 1u) << c.open;
        if (c.arrives) {
            EXPECT_EQ(got[0].source, loopback());
            EXPECT_EQ(got[0].data1, note);
        }
        EXPECT_EQ(got.back().source, marker);
    }
}

} // namespace

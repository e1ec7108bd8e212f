// Fixture of the viewer and mixer tests: the main window on the MIDI service's
// loopback (see framefixture.hpp), the tool windows opened from its menu as
// a user opens them, and helpers to feed and read them.
#pragma once

#include "framefixture.hpp"
#include "peers.hpp"

#include "iflyover.hpp"
#include "imidiviewer.hpp"
#include "imixer.hpp"

#include <QAbstractItemModel>
#include <QListView>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// An application instance of the test linked to the program's application
// instance: what it sends reaches the viewer as the instrument's messages do.
class Injector {
public:
    explicit Injector(MINSTANCE target)
        : target_(target)
    {
        MIDICreateInstance(kMidiApplicationClass, &self_, "Viewer Test Injector", 0);
        MIDIAddLink(self_, target_, 0, 0);
    }
    ~Injector()
    {
        MIDIRemoveLink(self_, target_, 0, 0);
        MIDIDeleteInstance(self_, 0);
    }
    Injector(const Injector&) = delete;
    Injector& operator=(const Injector&) = delete;

    struct Message {
        std::uint8_t status, data1, data2;
    };
    // One service call for the whole batch.
    ULONG send(const std::vector<Message>& messages)
    {
        std::vector<MidiMessageRecord> records(messages.size());
        for (std::size_t i = 0; i < messages.size(); ++i) {
            records[i].source = self_;
            records[i].status = messages[i].status;
            records[i].data1 = messages[i].data1;
            records[i].data2 = messages[i].data2;
        }
        return MIDISendMessages(records.data(), static_cast<ULONG>(records.size()), 0);
    }

private:
    MINSTANCE target_;
    MINSTANCE self_ = 0;
};

class ToolsTest : public FrameTest {
protected:
    void TearDown() override
    {
        closeOwnedFrames();
        FrameTest::TearDown();
    }

    // The main window with the service's loopback as its hardware instance.
    void buildOnLoopback()
    {
        writeProfile(LoopbackProbe::loopbackName());
        ASSERT_NE(build(), nullptr);
        ASSERT_FALSE(frame->hasMidiError());
    }

    // The fly-over help handler of a frame; none when it has none.
    static IFlyOverHelpHandler* flyOverHelpOf(IFrameWindow* window)
    {
        for (IHandler* handler : window->handlers())
            if (auto* help = dynamic_cast<IFlyOverHelpHandler*>(handler))
                return help;
        return nullptr;
    }

    // Chooses a menu command of the main window and returns the newest
    // window of the kind that exists afterwards (none when none opened).
    template <class Part> Part* choose(unsigned long command)
    {
        std::size_t before = partsOf<Part>().size();
        // The user clicks the command on the menu bar of the window they see.
        if (!frame->isVisible()) {
            frame->show();
            ITestDriver::processEvents();
        }
        driver->chooseMenuItem(frame->frameMenuBar(), command);
        ITestDriver::processEvents();
        std::vector<Part*> parts = partsOf<Part>();
        return parts.size() > before ? parts.back() : nullptr;
    }
    IMidiViewer* openViewer() { return choose<IMidiViewer>(MI_VIEWER); }
    // A viewer built as the menu command builds it, but not shown: nothing
    // is painted (the toolkit paints large windows on threads of its own,
    // which the thread checker cannot follow).
    IMidiViewer* makeViewer()
    {
        auto* viewer = new IMidiViewer(frame->realTimeMidi(), ID_VIEWER, IWindow::desktopWindow(), frame,
            IMidiViewer::defaultFramingSpec(), IMidiViewer::defaultStyle(),
            IMidiViewer::defaultTitle().c_str());
        viewer->initializePart();
        return viewer;
    }
    IMixer* openMixer() { return choose<IMixer>(MI_MIXER); }

    template <class Part> static std::vector<Part*> partsOf()
    {
        std::vector<Part*> parts;
        for (IFrameWindow* open : ITestDriver::frames())
            if (auto* part = dynamic_cast<Part*>(open); part && part->isValid())
                parts.push_back(part);
        return parts;
    }

    // Closes a tool window as the system menu's Close does.
    static void closeWindow(IFrameWindow* window)
    {
        window->close();
        ITestDriver::processEvents();
    }

    static IListBox* listOf(IMidiViewer* viewer) { return ITestDriver::findAs<IListBox>(viewer, FID_CLIENT); }

    // The lines the list shows once it holds `count` rows (or the time is up).
    static std::vector<std::string> waitForLines(
        IMidiViewer* viewer, std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        IListBox* list = listOf(viewer);
        const QAbstractItemModel* shown = static_cast<QListView*>(list->handle())->model();
        auto rowsShown = [&] { return static_cast<unsigned long>(shown->rowCount()); };
        const auto end = std::chrono::steady_clock::now() + limit;
        do {
            ITestDriver::processEvents(5);
        } while (
            (rowsShown() < count || list->count() != rowsShown()) && std::chrono::steady_clock::now() < end);
        std::vector<std::string> lines;
        for (unsigned long i = 0; i < rowsShown(); ++i)
            lines.push_back(list->itemText(i));
        return lines;
    }

    // A thread of this process is still there.
    static bool threadAlive(unsigned long id)
    {
        return id != 0 && std::filesystem::exists("/proc/self/task/" + std::to_string(id));
    }
    // Waits until the viewer's thread sleeps in the service (nothing left
    // for it to take) and returns how often it has slept.
    static long asleep(IMidiViewer* viewer)
    {
        const unsigned long id = viewer->receiveThreadId();
        long sleeps = -1;
        eventually([&] {
            std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            const std::size_t end = text.rfind(')');
            sleeps = sleepsOf(id);
            return end != std::string::npos && text.size() > end + 2 && text[end + 2] == 'S';
        });
        return sleeps;
    }

    // How often the thread has gone to sleep so far (it sleeps in the service
    // while it waits for messages).
    static long sleepsOf(unsigned long id)
    {
        std::ifstream status("/proc/self/task/" + std::to_string(id) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                return std::stol(line.substr(24));
        return -1;
    }
    // Waits until the thread went to sleep again after `before`: it has taken
    // everything that was waiting for it.
    static bool waitUntilAsleepAgain(unsigned long id, long before)
    {
        return eventually([&] { return sleepsOf(id) > before; }, std::chrono::seconds(10));
    }
};

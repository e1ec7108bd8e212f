// Shared set-up of the class library tests: the tests' own resources as the
// user resource library, a test driver, and a frame to put windows in.
#pragma once

#include "classlib.hpp"
#include "itestdriver.hpp"
#include "resourcelibrary.hpp"

#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

inline const ResourceLibrary& fixtureResources()
{
    static ResourceLibrary library = ResourceLibrary::fromFolder(QStringLiteral(":/classlib-fixture"));
    return library;
}

// Records every notification of the notifiers it observes.
class Recorder : public IObserver {
public:
    IObserver& dispatchNotificationEvent(const INotificationEvent& event) override
    {
        ids.push_back(event.notificationId());
        data.push_back(event.eventData().asUnsignedLong());
        return *this;
    }
    // How many notifications carried exactly this id object.
    long count(INotificationId id) const
    {
        long n = 0;
        for (INotificationId seen : ids)
            n += seen == id;
        return n;
    }
    std::vector<INotificationId> ids;
    std::vector<unsigned long> data;
};

// The command notifications of a frame: each event's first parameter.
class CommandWatcher : public IObserver {
public:
    IObserver& dispatchNotificationEvent(const INotificationEvent& event) override
    {
        if (event.notificationId() == IWindow::commandId)
            commands.push_back(event.eventData().asUnsignedLong());
        return *this;
    }
    std::vector<unsigned long> commands;
};

class ClassLibTest : public testing::Test {
protected:
    void SetUp() override
    {
        library = std::make_unique<IResourceLibrary>(fixtureResources());
        IApplication::current().setUserResourceLibrary(*library);
        frame = new IFrameWindow(700, IWindow::desktopWindow(), nullptr, IRectangle(50, 50, 650, 450),
            IFrameWindow::defaultStyle() | IWindow::visible, "Test Frame");
    }
    void TearDown() override
    {
        delete frame;
        ITestDriver::processEvents();
        IApplication::current().setUserResourceLibrary(IResourceLibrary());
    }
    // Show the frame with a client and let the toolkit lay it out.
    void showWith(IWindow* client)
    {
        frame->setClient(client);
        frame->show();
        ITestDriver::processEvents();
    }

    std::unique_ptr<IResourceLibrary> library;
    IFrameWindow* frame = nullptr;
    ITestDriver driver;
};

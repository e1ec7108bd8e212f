// The application object: one per program, reached through current().
//
// It keeps the program's arguments, the user resource library (where the
// program's resources come from) and runs the message loop on the main
// thread.
#pragma once

#include "iresource.hpp"

class IApplication {
public:
    // Thread priority classes as the program numbers them; levels run 0 to 31.
    enum PriorityClass { noChange = 0, idleTime = 1, regular = 2, timeCritical = 3 };

    static IApplication& current();

    // Hand over the command line; creates the toolkit's application object
    // when the program has none yet.
    IApplication& setArgs(int argc, char** argv);
    int argc() const { return argc_; }
    char** argv() const { return argv_; }
    const char* argv(int index) const { return index >= 0 && index < argc_ ? argv_[index] : ""; }

    // Resources come from the program itself when the name is none.
    IApplication& setUserResourceLibrary(const char* name = nullptr);
    // Resources from another library (tests).
    IApplication& setUserResourceLibrary(const IResourceLibrary& library);
    const IResourceLibrary& userResourceLibrary() const { return library_; }

    // Run the message loop until the last frame without an owner has been
    // closed or exit() is called.
    int run();
    bool isRunning() const { return running_; }
    // End the message loop.
    void exit(int code = 0);

private:
    IApplication() = default;
    int argc_ = 0;
    char** argv_ = nullptr;
    IResourceLibrary library_;
    bool running_ = false;
};

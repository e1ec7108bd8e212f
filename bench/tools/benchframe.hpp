// The set-up of the tool windows' benchmarks: the program's own main window
// with its MIDI link on the service's built-in loopback, built in a fresh
// temporary directory (its profile lives there), on Qt's offscreen platform
// unless the environment names another.
#pragma once

#include "imidivelkora.hpp"
#include "mainframe.hpp"

#include "iapplication.hpp"
#include "midiservice.hpp"
#include "testprofile.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

inline IMidiVelkora* benchMainFrame(int& argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    IApplication::current().setArgs(argc, argv);
    IApplication::current().setUserResourceLibrary(nullptr);
    std::string dir = (std::filesystem::temp_directory_path() / "kelvoran-bench-XXXXXX").string();
    if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) {
        std::perror("temporary directory");
        std::exit(1);
    }
    {
        writeTestProfile({ .dataPath = dir + "/PAGES/", .hardware = kMidiLoopbackInstanceName });
    }
    IMidiVelkora* frame = buildMainFrame();
    if (!frame || frame->hasMidiError()) {
        std::fprintf(stderr, "the main window did not start on the loopback\n");
        std::exit(1);
    }
    return frame;
}

// The 99th percentile (or any other) of samples; sorts them.
template <class T> double percentile(std::vector<T>& values, std::size_t perCent)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return static_cast<double>(values[std::min(values.size() - 1, values.size() * perCent / 100)]);
}

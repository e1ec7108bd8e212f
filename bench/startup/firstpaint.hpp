// Reports, on the first paint of a window, the moment (CLOCK_MONOTONIC in
// nanoseconds, the clock the bench script reads before it starts the
// program) and the resident memory of the process, then ends the program.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

class FirstPaintReporter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            timespec now {};
            clock_gettime(CLOCK_MONOTONIC, &now);
            paintNs_ = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
            // Memory is read once the paint and what it queued have run.
            QTimer::singleShot(0, [this] {
                std::printf("first_paint_ns %lld\nrss_kb %ld\n", paintNs_, residentKb());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

    static long residentKb()
    {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stol(line.substr(6));
        return -1;
    }

private:
    bool reported_ = false;
    long long paintNs_ = 0;
};

// Another copy of the program, a process of its own (pagecopy.cpp) on the
// test's profile and data directory, driven one command at a time as a user
// does; optionally on a small file system of its own.
#pragma once

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

// What the other copy shows after one command.
struct Answer {
    bool pageOpen = false;
    std::vector<std::string> boxes;
    // The titles of the controls on its page.
    std::vector<std::string> controls;
    bool operator==(const Answer& other) const { return pageOpen == other.pageOpen && boxes == other.boxes; }
};

inline void PrintTo(const Answer& answer, std::ostream* out)
{
    *out << "open=" << answer.pageOpen;
    for (const std::string& box : answer.boxes)
        *out << " box \"" << box << "\"";
    for (const std::string& control : answer.controls)
        *out << " control \"" << control << "\"";
}

// Waits are bounds against a hang, no timings.
class OtherCopy {
public:
    // With smallDisk, the copy runs in a mount namespace of its own with a
    // 200 KiB tmpfs mounted on that (existing) folder; the folder's files
    // are seen by the copy alone.
    explicit OtherCopy(const std::string& smallDisk = {})
    {
        if (smallDisk.empty()) {
            process_.setProgram(KELVORAN_PAGECOPY);
        } else {
            process_.setProgram("unshare");
            process_.setArguments({ "-m", "--propagation", "private", "sh", "-c",
                "mount -t tmpfs -o size=200k tmpfs \"$0\" && exec \"$1\"", QString::fromStdString(smallDisk),
                KELVORAN_PAGECOPY });
        }
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        process_.waitForStarted(kBound);
    }
    ~OtherCopy() { end(); }
    OtherCopy(const OtherCopy&) = delete;
    OtherCopy& operator=(const OtherCopy&) = delete;

    Answer ask(const std::string& command)
    {
        process_.write((command + "\n").c_str());
        Answer answer;
        std::size_t count = 0;
        std::size_t controls = 0;
        int open = 0;
        if (std::sscanf(line().c_str(), "open=%d boxes=%zu controls=%zu", &open, &count, &controls) != 3) {
            ADD_FAILURE() << "the other copy did not answer \"" << command << "\"";
            return answer;
        }
        answer.pageOpen = open == 1;
        for (std::size_t i = 0; i < count; ++i) {
            std::string text = line();
            for (std::size_t at; (at = text.find("\\n")) != std::string::npos;)
                text.replace(at, 2, "\n");
            answer.boxes.push_back(text);
        }
        for (std::size_t i = 0; i < controls; ++i)
            answer.controls.push_back(line());
        return answer;
    }

    // The copy ends at the end of its input, without closing its page.
    void end()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(kBound))
            process_.kill();
        process_.waitForFinished(kBound);
    }
    // The copy is killed, as a crash ends it.
    void kill()
    {
        process_.kill();
        process_.waitForFinished(kBound);
    }
    // The exit status once it has ended; -1 while it runs.
    int exitStatus()
    {
        if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(kBound))
            return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

private:
    static constexpr int kBound = 60000;

    std::string line()
    {
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(kBound))
                return {};
        return process_.readLine().chopped(1).toStdString();
    }

    QProcess process_;
};

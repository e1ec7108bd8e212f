// Another copy of the program, a process of its own (pagecopy.cpp) on the
// test's profile and data directory, driven one command at a time as a user
// does; optionally on a small file system of its own.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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
//
// The copy is started with posix_spawn, not QProcess: QProcess starts a
// program through a clone that shares this process's memory until the exec,
// and ThreadSanitizer's runtime, running in that clone, marks this process as
// a child of a multi-threaded fork. It then stops checking the thread that
// started the copy and ends this process at the next thread it starts.
class OtherCopy {
public:
    // With smallDisk, the copy runs in a mount namespace of its own with a
    // 200 KiB tmpfs mounted on that (existing) folder; the folder's files
    // are seen by the copy alone.
    explicit OtherCopy(const std::string& smallDisk = {})
    {
        std::vector<std::string> args { KELVORAN_PAGECOPY };
        if (!smallDisk.empty())
            args = { "unshare", "-m", "--propagation", "private", "sh", "-c",
                "mount -t tmpfs -o size=200k tmpfs \"$0\" && exec \"$1\"", smallDisk, KELVORAN_PAGECOPY };
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);

        // Its input is a socket, so that a command written to a copy that
        // has ended fails (MSG_NOSIGNAL) instead of raising SIGPIPE here.
        int input[2];
        int output[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
            ADD_FAILURE() << "socketpair: " << std::strerror(errno);
            return;
        }
        if (::pipe2(output, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe2: " << std::strerror(errno);
            ::close(input[0]);
            ::close(input[1]);
            return;
        }
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, input[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&files, output[1], STDOUT_FILENO);
        // SIGPIPE as a program started from a shell has it, whatever this
        // process made of it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        const int spawned = ::posix_spawnp(&pid_, argv[0], &files, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
        ::close(input[1]);
        ::close(output[1]);
        input_ = input[0];
        output_ = output[0];
        if (spawned != 0) {
            pid_ = -1;
            ADD_FAILURE() << "the other copy did not start: " << std::strerror(spawned);
        }
    }
    ~OtherCopy()
    {
        end();
        closeInput();
        if (output_ != -1)
            ::close(output_);
    }
    OtherCopy(const OtherCopy&) = delete;
    OtherCopy& operator=(const OtherCopy&) = delete;

    Answer ask(const std::string& command)
    {
        send(command + "\n");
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
        if (!running())
            return;
        closeInput();
        if (!waitForEnd())
            kill();
    }
    // The copy is killed, as a crash ends it.
    void kill()
    {
        if (!running())
            return;
        ::kill(pid_, SIGKILL);
        waitForEnd();
    }
    // The exit status once it has ended; -1 while it runs.
    int exitStatus()
    {
        if (running() && !waitForEnd())
            return -1;
        return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

private:
    static constexpr auto kBound = std::chrono::seconds(60);

    bool running() const { return pid_ > 0 && !ended_; }

    // True once the copy has ended within the bound; its status is then kept.
    bool waitForEnd()
    {
        const auto until = std::chrono::steady_clock::now() + kBound;
        while (running()) {
            const pid_t got = ::waitpid(pid_, &status_, WNOHANG);
            if (got == -1 && errno != EINTR)
                status_ = -1; // not this process's child: no status to tell
            if (got == pid_ || (got == -1 && errno != EINTR)) {
                ended_ = true;
                break;
            }
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    void send(const std::string& text)
    {
        for (std::size_t sent = 0; input_ != -1 && sent < text.size();) {
            const ssize_t n = ::send(input_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return; // the copy has gone: the answer is missing and told
            sent += static_cast<std::size_t>(n);
        }
    }

    void closeInput()
    {
        if (input_ != -1)
            ::close(input_);
        input_ = -1;
    }

    // The next line of its output without the line break; empty at its end
    // or when none came within the bound.
    std::string line()
    {
        const auto until = std::chrono::steady_clock::now() + kBound;
        std::size_t end;
        while ((end = buffer_.find('\n')) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (output_ == -1 || left.count() <= 0)
                return {};
            pollfd ready { output_, POLLIN, 0 };
            const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
            if (polled < 0 && errno == EINTR)
                continue;
            if (polled <= 0)
                return {};
            char chunk[4096];
            const ssize_t n = ::read(output_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return {};
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
        std::string text = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return text;
    }

    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
};

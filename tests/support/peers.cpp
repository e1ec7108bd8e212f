#include "peers.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

bool toolInstalled(const std::string& tool)
{
    if (tool.find('/') != std::string::npos)
        return access(tool.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        if (access((folder + "/" + tool).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

namespace {

// The environment of every peer: the tests' own, without a D-Bus session bus.
// With one (a desktop's, or the one libdbus starts by itself for each X display
// where dbus-x11 is installed) Qt's menu bar and accessibility talk to it from
// a thread of their own: a run would then depend on the desktop it runs on,
// leave bus daemons behind, and meet the accessibility services of the
// machine. An address of a kind libdbus does not know makes every connection
// fail at once, without that start.
std::vector<std::string> peerEnvironment()
{
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        if (text.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0 && text.rfind("AT_SPI_BUS_ADDRESS=", 0) != 0)
            variables.push_back(text);
    }
    variables.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
    return variables;
}

} // namespace

Peer::Peer(std::vector<std::string> args, const std::string& log, int limitSeconds)
{
    args.insert(args.begin(), { "timeout", "-k", "2", std::to_string(limitSeconds) });
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = peerEnvironment();
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawnp(&pid_, "timeout", &files, &attributes, argv.data(), environment.data()) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
}

Peer::~Peer()
{
    if (pid_ <= 0 || waitFor(std::chrono::milliseconds(0)))
        return;
    // `timeout` passes the signal on to the program and kills it two seconds
    // later if it is still there, then reaps it and ends. Wait for that rather
    // than killing `timeout` early: a program that put itself in a session of
    // its own (as a JACK server does) would outlive it, orphaned, and keep its
    // name taken for the next test.
    kill(-pid_, SIGTERM);
    if (!waitFor(std::chrono::seconds(10))) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool Peer::waitFor(std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        if (ended_)
            return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

std::string commandOutput(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

int peakOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (std::size_t pos = 12; pos + 8 <= data.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, data.data() + pos + 4, 4);
        if (std::string(data.data() + pos, 4) == "data") {
            int peak = 0;
            const std::size_t end = std::min<std::size_t>(data.size(), pos + 8 + size);
            for (std::size_t i = pos + 8; i + 1 < end; i += 2) {
                std::int16_t sample = 0;
                std::memcpy(&sample, data.data() + i, 2);
                peak = std::max(peak, std::abs(static_cast<int>(sample)));
            }
            return peak;
        }
        pos += 8 + size + (size & 1);
    }
    return -1;
}

std::vector<std::string> jackServerCommand(const std::string& name)
{
    return { "jackd", "-r", "-S", "-n", name, "-d", "dummy", "-r", "48000", "-p", "256" };
}

std::unique_ptr<Peer> startJackServer(std::string& name, int limitSeconds)
{
    // Only the tests start JACK servers: a client that connects after the
    // test's server went must not make libjack start one of its own.
    setenv("JACK_NO_START_SERVER", "1", 1);
    constexpr int poolSize = 6;
    static int turn = 0;
    for (int tries = 0; tries < poolSize; ++tries) {
        name = "kelvoran-test-" + std::to_string(turn++ % poolSize + 1);
        auto server = std::make_unique<Peer>(jackServerCommand(name), "jackd.log", limitSeconds);
        // A server whose name is taken ends at once.
        if (server->started() && !server->waitFor(std::chrono::milliseconds(500))) {
            setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
            return server;
        }
    }
    return nullptr;
}

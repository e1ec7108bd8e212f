// The RtMidi backend's connection to a JACK server: one client of the
// program's own per server, through which it lists JACK's MIDI ports and
// watches whether the server and an open port are still there.
#pragma once

#include "portnames.hpp"

#include <jack/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace midiservice {

// Keeps libjack from printing its errors and notes: a missing server is
// normal, and failures reach the user through the service.
void quietenJack();

// One connection of the program to a JACK server: a client of our own,
// without ports, that the server tells when it stops, and through which the
// backend lists JACK's MIDI ports and sees whether a port is still there.
// Every RtMidi object that talks to JACK holds the session it was made in.
class JackSession {
public:
    // Null when no server runs; a missing server is normal and silent.
    static std::shared_ptr<JackSession> open();

    ~JackSession();
    JackSession(const JackSession&) = delete;
    JackSession& operator=(const JackSession&) = delete;

    // True once the server stopped, or dropped this client.
    bool down() const { return down_.load(std::memory_order_acquire); }

    // Whether the server has a port of that full name ("client:port").
    bool hasPort(const std::string& name) const;

    // JACK's MIDI ports, with the names RtMidi lists, so they open through it.
    bool list(PortListing& listing) const;

private:
    JackSession() = default;

    // On a thread of libjack's, which must not close the client itself.
    static void stopped(jack_status_t, const char*, void* self);

    mutable std::mutex mutex_;
    jack_client_t* client_ = nullptr;
    std::atomic<bool> down_ { false };
};

// Hands out the session to the running JACK server. libjack keeps the
// process's link to a server while any client of the process is open, so
// when a server stops, every client of its session must be closed before any
// client of a new server opens (one opened earlier meets the old server's
// leftovers and can crash the program): until then there is no session, and
// JACK lists no ports and opens none.
class JackSessions {
public:
    std::shared_ptr<JackSession> use();

    // Lets go of the running session; ports opened in it still hold it.
    void drop();

private:
    std::mutex mutex_;
    std::shared_ptr<JackSession> current_;
    std::weak_ptr<JackSession> previous_;
};

// Whether an open JACK direction still reaches its port: its server runs and,
// unless it is the program's own virtual port, the port is still there. The
// service's port watch asks it of every open JACK direction (null `session`:
// not a JACK direction, never lost).
bool jackLost(const std::shared_ptr<JackSession>& session, const PortDescription& d, const std::string& port);

} // namespace midiservice

// The program's connection to a JACK server, and the look at whether an open
// JACK direction still reaches its port.
#include "jacksession.hpp"

#include <jack/jack.h>

#include <mutex>

namespace midiservice {

namespace {

void quietJack(const char*) { }

std::vector<std::string> jackPorts(jack_client_t* client, unsigned long flags)
{
    std::vector<std::string> names;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
    if (ports != nullptr) {
        for (const char** p = ports; *p != nullptr; ++p) {
            names.emplace_back(*p);
        }
        jack_free(ports);
    }
    return names;
}

} // namespace

void quietenJack()
{
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        jack_set_error_function(quietJack);
        jack_set_info_function(quietJack);
    });
}

// ---- one session ------------------------------------------------------------

std::shared_ptr<JackSession> JackSession::open()
{
    quietenJack();
    auto session = std::shared_ptr<JackSession>(new JackSession);
    jack_status_t status {};
    session->client_ = jack_client_open(kOwnClientName, JackNoStartServer, &status);
    if (session->client_ == nullptr) {
        return nullptr;
    }
    jack_on_info_shutdown(session->client_, &JackSession::stopped, session.get());
    if (jack_activate(session->client_) != 0) {
        return nullptr; // the destructor closes the client
    }
    return session;
}

JackSession::~JackSession()
{
    if (client_ != nullptr) {
        jack_client_close(client_); // its threads end here, the shutdown callback with them
    }
}

bool JackSession::hasPort(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !down() && jack_port_by_name(client_, name.c_str()) != nullptr;
}

bool JackSession::list(PortListing& listing) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (down()) {
        return false;
    }
    listing.api = PortApi::Jack;
    listing.inputs = jackPorts(client_, JackPortIsOutput); // ports that give messages
    listing.outputs = jackPorts(client_, JackPortIsInput); // ports that take messages
    return true;
}

void JackSession::stopped(jack_status_t, const char*, void* self)
{
    static_cast<JackSession*>(self)->down_.store(true, std::memory_order_release);
}

// ---- the session to the running server ----------------------------------------

std::shared_ptr<JackSession> JackSessions::use()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ && current_->down()) {
        previous_ = current_;
        current_.reset(); // the session closes here unless ports still hold it
    }
    if (!previous_.expired()) {
        return nullptr;
    }
    if (!current_) {
        current_ = JackSession::open();
    }
    return current_;
}

void JackSessions::drop()
{
    std::lock_guard<std::mutex> lock(mutex_);
    previous_ = current_;
    current_.reset();
}

// ---- the port watch -----------------------------------------------------------

bool jackLost(const std::shared_ptr<JackSession>& session, const PortDescription& d, const std::string& port)
{
    return session && (session->down() || (!d.isVirtual && !session->hasPort(port)));
}

} // namespace midiservice

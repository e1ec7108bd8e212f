/*
 * Scripted ports keep all their state behind one mutex, and the Output and Input handles they open
 * hold a shared_ptr back to the port. That lets a handle outlive the backend's list and still
 * reach the port's flags. Opening an output counts it up and destroying the Output counts it down.
 * Opening an input stores the service's handler, and destroying the Input clears it. The handler
 * is the only path by which arrive reaches the service. ScriptedPorts owns the ports and lists
 * those not gone on each scan.
 */
#include "scriptedports.hpp"

#include <algorithm>

using midiservice::Message;

class ScriptedPort::Output : public midiservice::OutputPort {
public:
    explicit Output(std::shared_ptr<ScriptedPort> port)
        : port_(std::move(port))
    {
    }
    ~Output() override
    {
        // outputOpen stays true while any Output handle is alive, since each one counts once here.
        std::lock_guard guard(port_->lock_);
        --port_->outputs_;
    }
    bool send(const Message& message) override
    {
        std::lock_guard guard(port_->lock_);
        // A send while failing or gone is counted as lost. It reports failure only when failSends
        // is on, so a send to a vanished port seems to succeed.
        if (port_->failSends_ || port_->gone_) {
            ++port_->lost_;
            return !port_->failSends_;
        }
        // A SysEx message is kept whole at its stated length; any other message is kept as its
        // four record bytes.
        if (message.sysex != nullptr)
            port_->written_.emplace_back(message.sysex, message.sysex + message.sysexLength);
        else
            port_->written_.emplace_back(message.record, message.record + 4);
        return true;
    }
    std::string failureText() const override { return kScriptedSendFailure; }
    bool lost() const override
    {
        std::lock_guard guard(port_->lock_);
        return port_->gone_;
    }

private:
    std::shared_ptr<ScriptedPort> port_;
};

class ScriptedPort::Input : public midiservice::InputPort {
public:
    explicit Input(std::shared_ptr<ScriptedPort> port)
        : port_(std::move(port))
    {
    }
    ~Input() override
    {
        std::lock_guard guard(port_->lock_);
        // With the handler cleared, arrive delivers nothing, inputOpen turns false and a later
        // openInput may succeed again.
        port_->handler_ = nullptr;
    }
    bool lost() const override
    {
        std::lock_guard guard(port_->lock_);
        return port_->gone_;
    }

private:
    std::shared_ptr<ScriptedPort> port_;
};

ScriptedPort::ScriptedPort(std::string name, bool input, bool output)
    : Port(std::move(name))
    , input_(input)
    , output_(output)
{
}

void ScriptedPort::refuseOutputs(int count)
{
    std::lock_guard guard(lock_);
    outputRefusals_ = count;
}

void ScriptedPort::refuseInputs(int count)
{
    std::lock_guard guard(lock_);
    inputRefusals_ = count;
}

void ScriptedPort::failSends(bool on)
{
    std::lock_guard guard(lock_);
    failSends_ = on;
}

void ScriptedPort::vanish()
{
    std::lock_guard guard(lock_);
    gone_ = true;
}

void ScriptedPort::comeBack()
{
    std::lock_guard guard(lock_);
    gone_ = false;
}

bool ScriptedPort::gone() const
{
    std::lock_guard guard(lock_);
    return gone_;
}

void ScriptedPort::arrive(const std::vector<std::uint8_t>& bytes)
{
    Message message;
    // A leading 0xF0 marks SysEx, whose pointer is into the caller's vector and is valid only
    // during this call. Otherwise up to four bytes are copied, so {0x90, 60, 100} fills three.
    if (!bytes.empty() && bytes[0] == 0xF0) {
        message.sysex = bytes.data();
        message.sysexLength = bytes.size();
    } else {
        std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), 4), message.record);
    }
    std::lock_guard guard(lock_);
    // The handler runs with lock_ held, so it must not call a locking method of this same port,
    // because std::mutex is not recursive.
    if (handler_ && !gone_)
        handler_(message);
}

std::vector<std::vector<std::uint8_t>> ScriptedPort::written() const
{
    std::lock_guard guard(lock_);
    return written_;
}

int ScriptedPort::lost() const
{
    std::lock_guard guard(lock_);
    return lost_;
}

bool ScriptedPort::outputOpen() const
{
    std::lock_guard guard(lock_);
    return outputs_ > 0;
}

bool ScriptedPort::inputOpen() const
{
    std::lock_guard guard(lock_);
    return static_cast<bool>(handler_);
}

// A gone port refuses whatever the count. A count of 0 allows the opening, a positive count
// refuses and counts down, and a negative one refuses every time. With refuseOutputs(2), two
// openings fail and the third works.
bool ScriptedPort::refuse(int& refusals)
{
    if (gone_)
        return true;
    if (refusals == 0)
        return false;
    if (refusals > 0)
        --refusals;
    return true;
}

std::unique_ptr<midiservice::OutputPort> ScriptedPort::openOutput()
{
    std::lock_guard guard(lock_);
    if (!output_ || refuse(outputRefusals_))
        return nullptr;
    ++outputs_;
    // shared_from_this needs the port to be owned by a shared_ptr, which add provides.
    return std::make_unique<Output>(shared_from_this());
}

std::unique_ptr<midiservice::InputPort> ScriptedPort::openInput(midiservice::InputHandler handler)
{
    std::lock_guard guard(lock_);
    // Only one input can be open at a time: while a handler is held, another openInput gets null.
    if (!input_ || handler_ || refuse(inputRefusals_))
        return nullptr;
    handler_ = std::move(handler);
    return std::make_unique<Input>(shared_from_this());
}

ScriptedPort& ScriptedPorts::add(const std::string& name, bool input, bool output)
{
    std::lock_guard guard(lock_);
    ports_.push_back(std::make_shared<ScriptedPort>(name, input, output));
    // The reference stays valid while the backend lives, because the vector moves only the
    // shared_ptr and not the port.
    return *ports_.back();
}

std::vector<std::shared_ptr<midiservice::Port>> ScriptedPorts::scan()
{
    std::lock_guard guard(lock_);
    std::vector<std::shared_ptr<midiservice::Port>> listed;
    // A vanished port is left out of the list until comeBack, and then it is listed again.
    for (const auto& port : ports_)
        if (!port->gone())
            listed.push_back(port);
    return listed;
}

void ScriptedPorts::setProblems(std::vector<std::string> problems)
{
    std::lock_guard guard(lock_);
    problems_ = std::move(problems);
}

std::vector<std::string> ScriptedPorts::problems() const
{
    std::lock_guard guard(lock_);
    return problems_;
}

// What every backend of the port layer shares, and the loopback backend.
#include "ports.hpp"

#include "midiservice.hpp"

namespace midiservice {

std::size_t wireLength(const std::uint8_t* record)
{
    const std::uint8_t status = record[0];
    std::size_t length = 0;
    if (status < 0x80 || status == 0xF0 || status == 0xF7) {
        return 0;
    }
    if (status < 0xF0) {
        length = (status & 0xE0) == 0xC0 ? 2 : 3;
    } else if (status == 0xF1 || status == 0xF3) {
        length = 2;
    } else if (status == 0xF2) {
        length = 3;
    } else {
        length = 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (record[i] >= 0x80) {
            return 0;
        }
    }
    return length;
}

namespace {

// The loopback: what its open output is sent goes at once, inside the send,
// to the handler of its open input. Records pass as they are, odd ones and
// the fourth byte included. In process: the service opens, closes and writes
// it holding its lock, which thus guards the handler.
class LoopbackPort : public Port, public std::enable_shared_from_this<LoopbackPort> {
public:
    LoopbackPort()
        : Port(kMidiLoopbackInstanceName)
    {
    }

    bool inProcess() const override { return true; }
    bool hasInput() const override { return true; }
    bool hasOutput() const override { return true; }

    std::unique_ptr<OutputPort> openOutput() override { return std::make_unique<Output>(shared_from_this()); }

    std::unique_ptr<InputPort> openInput(InputHandler handler) override
    {
        if (handler_) {
            return nullptr; // one input at a time
        }
        handler_ = std::move(handler);
        return std::make_unique<Input>(shared_from_this());
    }

private:
    class Output : public OutputPort {
    public:
        explicit Output(std::shared_ptr<LoopbackPort> port)
            : port_(std::move(port))
        {
        }
        bool send(const Message& message) override
        {
            if (port_->handler_) {
                port_->handler_(message);
            }
            return true;
        }

    private:
        std::shared_ptr<LoopbackPort> port_;
    };

    class Input : public InputPort {
    public:
        explicit Input(std::shared_ptr<LoopbackPort> port)
            : port_(std::move(port))
        {
        }
        ~Input() override { port_->handler_ = nullptr; }

    private:
        std::shared_ptr<LoopbackPort> port_;
    };

    InputHandler handler_;
};

class LoopbackBackend : public PortBackend {
public:
    std::vector<std::shared_ptr<Port>> scan() override { return { port_ }; }

private:
    std::shared_ptr<Port> port_ = std::make_shared<LoopbackPort>();
};

} // namespace

std::unique_ptr<PortBackend> makeLoopbackBackend()
{
    return std::make_unique<LoopbackBackend>();
}

} // namespace midiservice

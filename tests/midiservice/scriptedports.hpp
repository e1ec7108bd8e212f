// A scripted port backend for the MIDI service: ports a test adds, each able
// to refuse opening, to fail while sending and to vanish, with no port system
// under them. A test keeps a reference to the backend after handing it to
// the service:
//
//     auto backend = std::make_unique<ScriptedPorts>();
//     ScriptedPorts& ports = *backend;
//     midiservice::PortService service(std::move(backend));
//     ScriptedPort& synth = ports.add("Synth");
//     synth.refuseOutputs(1);
#pragma once

#include "ports.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The words of a scripted port's refused send.
inline constexpr const char* kScriptedSendFailure = "scripted port: the device refused the message";

class ScriptedPort : public midiservice::Port, public std::enable_shared_from_this<ScriptedPort> {
public:
    ScriptedPort(std::string name, bool input, bool output);

    // The next `count` openings of the output, of the input, fail (-1: every one).
    void refuseOutputs(int count);
    void refuseInputs(int count);
    // While on, every message sent to the open output is lost and its send
    // fails with kScriptedSendFailure.
    void failSends(bool on);
    // The port is gone: no longer listed, it cannot be opened, its open
    // output loses what it is sent and its open input stays silent; both
    // say they are lost. Once back, what stayed open works again.
    void vanish();
    void comeBack();
    bool gone() const;

    // A message arriving from the port's device (a record's bytes, or a
    // SysEx message from F0 to F7); reaches the service only while the input is open.
    void arrive(const std::vector<std::uint8_t>& bytes);
    // What reached the device: one entry per message, a record as its four
    // byte places, a SysEx message as its bytes.
    std::vector<std::vector<std::uint8_t>> written() const;
    // Messages the open output was sent and lost.
    int lost() const;
    bool outputOpen() const;
    bool inputOpen() const;

    bool hasInput() const override { return input_; }
    bool hasOutput() const override { return output_; }
    std::unique_ptr<midiservice::OutputPort> openOutput() override;
    std::unique_ptr<midiservice::InputPort> openInput(midiservice::InputHandler handler) override;

private:
    class Output;
    class Input;
    bool refuse(int& refusals); // lock_ held

    const bool input_;
    const bool output_;
    mutable std::mutex lock_;
    int outputRefusals_ = 0;
    int inputRefusals_ = 0;
    bool failSends_ = false;
    bool gone_ = false;
    int outputs_ = 0;
    midiservice::InputHandler handler_;
    std::vector<std::vector<std::uint8_t>> written_;
    int lost_ = 0;
};

class ScriptedPorts : public midiservice::PortBackend {
public:
    // A port listed from the next scan on (MIDIQueryNumInstances scans).
    ScriptedPort& add(const std::string& name, bool input = true, bool output = true);

    std::vector<std::shared_ptr<midiservice::Port>> scan() override;
    // What every scan from now on says it could not use.
    void setProblems(std::vector<std::string> problems);
    std::vector<std::string> problems() const override;

private:
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<ScriptedPort>> ports_;
    std::vector<std::string> problems_;
};

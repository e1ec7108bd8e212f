// The MIDI service over ports: the watch for open ports that were lost and
// for lost ports that came back.
#include "portservice.hpp"

namespace midiservice {

// ---- lost ports ---------------------------------------------------------------

// The outputs and inputs of instances change only with portLock_ held, which
// this holds throughout; lost() is safe while other threads write.
void PortService::checkPorts()
{
    std::vector<std::pair<MINSTANCE, ULONG>> changes;
    {
        std::lock_guard<std::mutex> portGuard(portLock_);
        std::vector<std::shared_ptr<Instance>> ports;
        {
            std::lock_guard<std::mutex> lock(*lock_);
            ports = table_.ports();
        }
        std::vector<std::shared_ptr<Instance>> lost;
        for (const std::shared_ptr<Instance>& inst : ports) {
            if (inst->port->inProcess()) {
                continue;
            }
            if ((inst->out && inst->out->lost()) || (inst->in && inst->in->lost())) {
                const ULONG open
                    = (inst->sendOpen ? kMidiEnableSend : 0) | (inst->receiveOpen ? kMidiEnableReceive : 0);
                closePort(inst, open);
                std::lock_guard<std::mutex> lock(*lock_);
                inst->lostDirections = open;
                changes.emplace_back(inst->handle, 0);
            }
            if (inst->lostDirections != 0) {
                lost.push_back(inst);
            }
        }
        if (!lost.empty()) {
            rescan();
            for (const std::shared_ptr<Instance>& inst : lost) {
                // A lost instance stays listed while lost; `listed` and its
                // port change only in rescan, under portLock_.
                if (inst->listed && openPort(inst, inst->lostDirections) == 0) {
                    changes.emplace_back(inst->handle, 1);
                }
            }
        }
    }
    tell(changes);
}

void PortService::tell(const std::vector<std::pair<MINSTANCE, ULONG>>& changes)
{
    if (changes.empty()) {
        return;
    }
    std::lock_guard<std::mutex> guard(watcherLock_);
    if (watcher_ != nullptr) {
        for (const auto& [handle, present] : changes) {
            watcher_(handle, present, watcherUser_);
        }
    }
}

ULONG PortService::watchPorts(MidiPortWatcher watcher, void* user, ULONG)
{
    std::lock_guard<std::mutex> guard(watcherLock_);
    watcher_ = watcher;
    watcherUser_ = user;
    return 0;
}

void PortService::watch(std::chrono::milliseconds interval)
{
    std::unique_lock<std::mutex> lock(watchLock_);
    while (!watchWake_.wait_for(lock, interval, [this] { return watchEnding_; })) {
        lock.unlock();
        checkPorts();
        lock.lock();
    }
}

} // namespace midiservice

/*
 * Holds every application and port instance by handle, together with the counted links between
 * them. Handles come from a counter that only grows, and names are compared in padded form, so one
 * name may belong to one application. An application gets a reader queue when it is made and has
 * its links removed and its queue closed when it goes. relist rebuilds the port list from what the
 * backends report, keeping an instance, with its handle and links, whenever a port of the same
 * name reappears in the same backend, and dropping only ports that are both gone and closed.
 * takeAll empties the whole table at once.
 */
#include "instances.hpp"

#include <algorithm>
#include <cstring>

namespace midiservice {

// The name ends at its first NUL or after kMidiNameLength bytes and is then filled with spaces to
// exactly that length, so "Synth" and "Synth " come out equal.
std::string paddedName(const char* name)
{
    std::string text(name, strnlen(name, kMidiNameLength));
    text.resize(kMidiNameLength, ' ');
    return text;
}

std::shared_ptr<Instance> InstanceTable::find(MINSTANCE handle) const
{
    auto found = instances_.find(handle);
    return found == instances_.end() ? nullptr : found->second;
}

// Unlike find, this hands out no share of ownership, so the pointer is valid only while the table
// still holds the instance.
Instance* InstanceTable::lookup(MINSTANCE handle) const
{
    auto found = instances_.find(handle);
    return found == instances_.end() ? nullptr : found->second.get();
}

// The instance goes into instances_ only; ports_ is changed only by relist.
std::shared_ptr<Instance> InstanceTable::newInstance(std::string name)
{
    auto inst = std::make_shared<Instance>();
    inst->handle = nextHandle_++;
    inst->name = std::move(name);
    instances_[inst->handle] = inst;
    return inst;
}

ULONG InstanceTable::createApplication(
    const char* name, const std::shared_ptr<std::mutex>& lock, MINSTANCE* handle)
{
    std::string padded = paddedName(name);
    // Ports take part in the name check too, so an application cannot take a listed port's name.
    for (const auto& entry : instances_) {
        if (entry.second->name == padded) {
            return kMidiErrDuplicateName;
        }
    }
    // Applications are counted as all instances minus the listed ports.
    if (instances_.size() - ports_.size() >= kMaxApplicationInstances) {
        return kMidiErrResourceNotAvailable;
    }
    auto inst = newInstance(std::move(padded));
    inst->queue = std::make_shared<ReaderQueue>(lock);
    *handle = inst->handle;
    return 0;
}

ULONG InstanceTable::removeApplication(MINSTANCE handle)
{
    auto found = instances_.find(handle);
    if (found == instances_.end()) {
        return kMidiErrInvalidInstance;
    }
    Instance& inst = *found->second;
    if (!inst.isApplication()) {
        return kMidiErrInvalidClass;
    }
    // Links hold shared pointers, so without this step other instances would keep the removed one
    // alive and go on routing to it.
    unlinkEverywhere(inst);
    inst.queue->close();
    instances_.erase(found);
    return 0;
}

ULONG InstanceTable::addLink(MINSTANCE source, MINSTANCE target, ULONG word)
{
    const std::shared_ptr<Instance> from = find(source);
    std::shared_ptr<Instance> to = find(target);
    if (!from || !to) {
        return kMidiErrInvalidInstance;
    }
    // A link that already exists only has its count raised; its word stays the one given first. An
    // instance may be linked to itself.
    for (Link& link : from->links) {
        if (link.target == to) {
            ++link.count;
            return 0;
        }
    }
    from->links.push_back(Link { std::move(to), word, 1 });
    return 0;
}

ULONG InstanceTable::removeLink(MINSTANCE source, MINSTANCE target)
{
    const std::shared_ptr<Instance> from = find(source);
    const std::shared_ptr<Instance> to = find(target);
    if (!from || !to) {
        return kMidiErrInvalidInstance;
    }
    for (auto it = from->links.begin(); it != from->links.end(); ++it) {
        if (it->target == to) {
            // Each removal undoes one add, and the word is not compared: a link added twice needs
            // two removals.
            if (--it->count == 0) {
                from->links.erase(it);
            }
            return 0;
        }
    }
    return kMidiErrNoSuchLink;
}

ULONG InstanceTable::queryLinks(MINSTANCE handle, MidiLinkInfo* info, ULONG count) const
{
    const std::shared_ptr<Instance> inst = find(handle);
    if (!inst) {
        return kMidiErrInvalidInstance;
    }
    std::vector<MidiLinkInfo> rows;
    // Outgoing links come first, then links from other instances into this one; a link to itself
    // is skipped in the second loop so it is listed once.
    for (const Link& link : inst->links) {
        rows.push_back({ handle, link.target->handle, link.word });
    }
    for (const auto& entry : instances_) {
        if (entry.first == handle) {
            continue;
        }
        for (const Link& link : entry.second->links) {
            if (link.target == inst) {
                rows.push_back({ entry.first, handle, link.word });
            }
        }
    }
    // Rows past count are dropped without an error, and slots past the rows are zeroed: 1 outgoing
    // and 2 incoming links with count 5 give 3 rows, then 2 zero rows.
    for (ULONG i = 0; i < count; ++i) {
        info[i] = i < rows.size() ? rows[i] : MidiLinkInfo { 0, 0, 0 };
    }
    return 0;
}

void InstanceTable::fillClasses(ULONG count, MidiClassRecord* rows) const
{
    const char* names[] = { kMidiApplicationClassName, kMidiHardwareClassName };
    const ULONG numbers[] = { kMidiApplicationClass, kMidiHardwareClass };
    for (ULONG i = 0; i < std::min<ULONG>(count, 2); ++i) {
        MidiClassRecord& row = rows[i];
        row.classNumber = numbers[i];
        std::memset(row.name, 0, sizeof row.name);
        // After the memset, copying at most size minus one bytes leaves the name NUL-terminated.
        std::strncpy(row.name, names[i], sizeof row.name - 1);
        row.instanceCount = static_cast<ULONG>(std::count_if(instances_.begin(), instances_.end(),
            [&](const auto& entry) { return entry.second->classNumber() == numbers[i]; }));
        row.attributes = 0;
    }
}

void InstanceTable::fillInstances(ULONG count, MidiInstanceRecord* rows) const
{
    // Only listed ports are reported, in relist order; rows past them are left untouched.
    for (ULONG i = 0; i < count && i < ports_.size(); ++i) {
        const Instance& inst = *ports_[i];
        MidiInstanceRecord& row = rows[i];
        row.instance = inst.handle;
        row.classNumber = inst.classNumber();
        std::memset(row.name, 0, sizeof row.name);
        std::memcpy(row.name, inst.name.data(), kMidiNameLength);
        row.attributes = inst.attributes();
    }
}

ULONG InstanceTable::instanceName(MINSTANCE handle, char* name) const
{
    const std::shared_ptr<Instance> inst = find(handle);
    if (!inst) {
        return kMidiErrInvalidInstance;
    }
    std::memcpy(name, inst->name.data(), kMidiNameLength);
    // The caller's buffer must hold kMidiNameLength plus one bytes for the terminator.
    name[kMidiNameLength] = '\0';
    return 0;
}

void InstanceTable::relist(const std::vector<std::vector<std::shared_ptr<Port>>>& found)
{
    std::vector<std::shared_ptr<Instance>> old = ports_;
    std::vector<std::shared_ptr<Instance>> list;
    auto listed = [&](const std::string& name) {
        return std::any_of(list.begin(), list.end(), [&](const auto& inst) { return inst->name == name; });
    };
    for (std::size_t backend = 0; backend < found.size(); ++backend) {
        for (const std::shared_ptr<Port>& port : found[backend]) {
            std::string name = paddedName(port->name().c_str());
            // A name that was listed already, from this or an earlier backend, keeps its first
            // port; later ones are skipped.
            if (listed(name)) {
                continue;
            }
            auto kept = std::find_if(old.begin(), old.end(),
                [&](const auto& inst) { return inst && inst->backend == backend && inst->name == name; });
            std::shared_ptr<Instance> inst;
            if (kept != old.end()) {
                // Moving out of old marks the instance as kept, so the clean-up loop below leaves
                // it alone.
                inst = std::move(*kept);
                // While a direction is open the instance keeps the port object it was opened on.
                if (!inst->sendOpen && !inst->receiveOpen) {
                    inst->port = port;
                }
            } else {
                inst = newInstance(std::move(name));
                inst->port = port;
                inst->backend = backend;
            }
            inst->listed = true;
            list.push_back(std::move(inst));
        }
        // What went away but is open stays listed after its backend's ports.
        for (std::shared_ptr<Instance>& inst : old) {
            if (inst && inst->backend == backend && inst->isOpen() && !listed(inst->name)) {
                inst->listed = false;
                // Moved as well, so an open port that went away is neither unlinked nor erased.
                list.push_back(std::move(inst));
            }
        }
    }
    for (const std::shared_ptr<Instance>& inst : old) {
        if (inst) { // gone and closed
            // Any other holder of the shared pointer keeps the object alive, but it is no longer
            // found by handle.
            unlinkEverywhere(*inst);
            instances_.erase(inst->handle);
        }
    }
    ports_ = std::move(list);
}

std::vector<std::shared_ptr<Instance>> InstanceTable::takeAll()
{
    std::vector<std::shared_ptr<Instance>> all;
    for (auto& entry : instances_) {
        Instance& inst = *entry.second;
        // Clearing links breaks the shared-pointer cycles of self and mutual links, so the
        // returned instances can be freed once the caller drops them.
        inst.links.clear();
        if (inst.queue) {
            inst.queue->close();
        }
        all.push_back(entry.second);
    }
    instances_.clear();
    ports_.clear();
    return all;
}

void InstanceTable::unlinkEverywhere(Instance& inst)
{
    // Every link to inst is removed whatever its count, and then its own outgoing links.
    for (auto& entry : instances_) {
        auto& links = entry.second->links;
        links.erase(std::remove_if(
                        links.begin(), links.end(), [&](const Link& l) { return l.target.get() == &inst; }),
            links.end());
    }
    inst.links.clear();
}

} // namespace midiservice

/*
 * Finds the service's built-in loopback and links a new application instance to it. A thread of
 * its own then pulls the records that arrive into messages_, guarded by mutex_, and wakes waitFor
 * through arrived_. The destructor removes the link and deletes the instance, which ends the
 * collector's blocking retrieve, and only then joins the thread.
 */
#include "loopbackprobe.hpp"

#include <cstring>
#include <stdexcept>

std::vector<MidiInstanceRecord> hardwareInstances()
{
    // Queries twice, once for the count and then for that many records. Each record's length must
    // be set before the second call.
    ULONG count = 0;
    MIDIQueryNumInstances(&count, 0);
    std::vector<MidiInstanceRecord> rows(count);
    for (MidiInstanceRecord& row : rows)
        row.length = sizeof row;
    MIDIQueryInstanceList(count, rows.data(), 0);
    return rows;
}

MINSTANCE loopbackInstance()
{
    for (const MidiInstanceRecord& row : hardwareInstances())
        if (std::strncmp(row.name, kMidiLoopbackInstanceName, kMidiNameLength) == 0)
            return row.instance;
    // With 0, LoopbackProbe's constructor throws.
    return 0;
}

LoopbackProbe::LoopbackProbe()
    : loopback_(loopbackInstance())
{
    if (!loopback_)
        throw std::runtime_error("no loopback instance");
    // A throw here comes before the thread starts, so no collector is left running.
    if (MIDICreateInstance(kMidiApplicationClass, &probe_, "Loopback Probe", 0) != 0)
        throw std::runtime_error("no probe instance");
    MIDIAddLink(loopback_, probe_, 0, 0);
    thread_ = std::thread([this] { collect(); });
}

LoopbackProbe::~LoopbackProbe()
{
    MIDIRemoveLink(loopback_, probe_, 0, 0);
    // Deleting the instance ends the retrieve the collector waits in.
    MIDIDeleteInstance(probe_, 0);
    thread_.join();
}

void LoopbackProbe::collect()
{
    for (;;) {
        MidiMessageRecord records[256] = {};
        ULONG size = sizeof records;
        // size goes in as the buffer's byte size and comes back as the bytes filled. A nonzero
        // result, as after MIDIDeleteInstance, ends the thread.
        if (MIDIRetrieveMessages(probe_, records, &size, 0) != 0)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        // Converts bytes to records: three records come back as 3 * sizeof(MidiMessageRecord) and
        // append three.
        messages_.insert(messages_.end(), records, records + size / sizeof(MidiMessageRecord));
        arrived_.notify_all();
    }
}

std::vector<MidiMessageRecord> LoopbackProbe::waitFor(std::size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // On timeout this returns whatever arrived, possibly fewer than count.
    arrived_.wait_for(lock, limit, [&] { return messages_.size() >= count; });
    return messages_;
}

std::vector<MidiMessageRecord> LoopbackProbe::received()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

std::size_t LoopbackProbe::count()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.size();
}

void LoopbackProbe::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
}

std::vector<std::uint8_t> sysExBytes(const std::vector<MidiMessageRecord>& records)
{
    std::vector<std::uint8_t> bytes;
    for (const MidiMessageRecord& r : records) {
        for (std::uint8_t b : { r.status, r.data1, r.data2, r.data3 }) {
            // Skips bytes until the first F0 and stops after the first F7. For example, {F0 43 10
            // 4C}, {00 00 7E 00}, {F7 ...} gives F0 43 10 4C 00 00 7E 00 F7. Without an F0 the
            // result is empty.
            if (bytes.empty() && b != 0xF0)
                continue;
            bytes.push_back(b);
            if (b == 0xF7)
                return bytes;
        }
    }
    return bytes;
}

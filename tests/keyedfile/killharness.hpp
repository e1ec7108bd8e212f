// Workloads of changes that a child process runs on a page file or a control
// file and that end, as a killed program would, right after any one of the
// engine's writes (killseam.hpp); and the same changes on a model, so that
// the files left behind can be compared with the changes that completed.
#pragma once

#include "keyedmodel.hpp"
#include "kftest.hpp"
#include "killseam.hpp"

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace killharness {

using keyedmodel::Finding;
using keyedmodel::Model;
using keyedmodel::Record;
using keyedmodel::Subject;

// One change of a workload. `record.keys[0]` names the record changed (for
// an add: the whole record to store); `key` is the new key of a title or
// number change.
struct Step {
    enum Kind { add, retitle, renumber, remove } kind;
    Record record;
    std::string key;
};

inline const char* kindName(Step::Kind kind)
{
    switch (kind) {
    case Step::add:
        return "add";
    case Step::retitle:
        return "title change";
    case Step::renumber:
        return "number change";
    case Step::remove:
        return "remove";
    }
    return "?";
}

inline std::string describe(const Step& step)
{
    std::string text = std::string(kindName(step.kind)) + " " + keyedmodel::describe(step.record);
    return step.key.empty() ? text : text + " to \"" + step.key + "\"";
}

// The index whose key a step changes.
inline int changedIndex(const Subject& subject, const Step& step)
{
    return step.kind == Step::renumber ? 0 : subject.titleIndex();
}

// The step on the engine, as the program makes it; its answer is not looked at.
inline void runStep(Subject& subject, const Step& step)
{
    IKeyedFile& file = subject.file();
    if (step.kind == Step::add) {
        subject.load(step.record);
        file.add();
        return;
    }
    if (keyedmodel::findByKey(subject, 0, step.record.keys[0]) != 0 || file.reread() != 0) {
        return;
    }
    if (step.kind == Step::remove) {
        file.remove();
    } else {
        subject.setKey(changedIndex(subject, step), step.key);
        file.update();
    }
}

// The step on the model: refused where the engine refuses it.
inline void applyStep(const Subject& subject, Model& model, const Step& step)
{
    if (step.kind == Step::add) {
        if (model.clash(step.record) == -1) {
            model.add(step.record);
        }
        return;
    }
    const auto& byFirstKey = model.index(0);
    const auto target = byFirstKey.find(step.record.keys[0]);
    if (target == byFirstKey.end()) {
        return;
    }
    const int id = target->second;
    if (step.kind == Step::remove) {
        model.remove(id);
        return;
    }
    const int index = changedIndex(subject, step);
    const auto& keys = model.index(index);
    const auto holder = keys.find(step.key);
    if (holder == keys.end() || holder->second == id) {
        model.rekey(id, index, step.key);
    }
}

// A control number as the program writes it.
inline std::string controlNumber(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.03d", n);
    return text;
}

// A control record: its number and title, and the number as its value.
inline Record control(int n, const std::string& title)
{
    return { { controlNumber(n), title }, n };
}

inline Record control(int n)
{
    char title[16];
    std::snprintf(title, sizeof title, "Knob %03d", n);
    return control(n, title);
}

// A workload: the kind of file, the records stored before it starts (none:
// it starts from new files, whose creation is part of it), and its steps.
struct Workload {
    std::string name;
    bool controls;
    std::vector<Record> stored;
    std::vector<Step> steps;
};

inline std::unique_ptr<Subject> openSubject(const Workload& workload, const std::string& base)
{
    if (workload.controls) {
        return std::make_unique<keyedmodel::ControlSubject>(base);
    }
    return std::make_unique<keyedmodel::PageSubject>(base);
}

inline std::vector<std::string> fileNames(const Workload& workload, const std::string& base)
{
    if (workload.controls) {
        return { base + ".BYT", base + ".BYI" };
    }
    return { base + ".PGE", base + ".PGI" };
}

// The files as a workload finds them: missing, or holding its stored records.
class StartingFiles {
public:
    StartingFiles(const Workload& workload, const std::string& base)
        : names_(fileNames(workload, base))
    {
        removeFiles();
        if (workload.stored.empty()) {
            return;
        }
        {
            auto subject = openSubject(workload, base);
            for (const Record& record : workload.stored) {
                subject->load(record);
                subject->file().add();
            }
        }
        for (const std::string& name : names_) {
            bytes_.push_back(kftest::fileBytes(name));
        }
    }
    void restore() const
    {
        removeFiles();
        for (std::size_t i = 0; i < bytes_.size(); ++i) {
            kftest::writeBytes(names_[i], bytes_[i]);
        }
    }

private:
    void removeFiles() const
    {
        for (const std::string& name : names_) {
            std::remove(name.c_str());
        }
    }
    std::vector<std::string> names_;
    std::vector<std::vector<unsigned char>> bytes_;
};

// The writes of a workload: how many each part makes, counted on one run.
// Part 0 is opening (creating) the files, part i the i-th step.
struct WriteMap {
    std::vector<long> ends;

    long total() const { return ends.empty() ? 0 : ends.back(); }
    // The part that makes write k (1 = the first write).
    std::size_t partOf(long k) const
    {
        std::size_t part = 0;
        while (part + 1 < ends.size() && ends[part] < k) {
            ++part;
        }
        return part;
    }
};

inline WriteMap countWrites(const Workload& workload, const std::string& base)
{
    WriteMap map;
    const long start = killseam::writes();
    auto subject = openSubject(workload, base);
    map.ends.push_back(killseam::writes() - start);
    for (const Step& step : workload.steps) {
        runStep(*subject, step);
        map.ends.push_back(killseam::writes() - start);
    }
    return map;
}

// Opens the files and runs every step of the workload.
inline void runWorkload(const Workload& workload, const std::string& base)
{
    auto subject = openSubject(workload, base);
    for (const Step& step : workload.steps) {
        runStep(*subject, step);
    }
}

// Runs `work` in a child process that is killed right after its k-th write
// of the engine. True when the child ended by that kill.
inline bool killedAfter(long k, const std::function<void()>& work)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        killseam::killAfter(k);
        work();
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        return false;
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The workload's model after its first `steps` steps.
inline Model modelAfter(const Workload& workload, const Subject& subject, std::size_t steps)
{
    Model model(subject.indexCount());
    for (const Record& record : workload.stored) {
        model.add(record);
    }
    for (std::size_t i = 0; i < steps && i < workload.steps.size(); ++i) {
        applyStep(subject, model, workload.steps[i]);
    }
    return model;
}

} // namespace killharness

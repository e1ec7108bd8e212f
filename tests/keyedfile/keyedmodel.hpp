// A plain model of a keyed file, to check the engine's answers against.
//
// The model keeps one std::map per index (key text -> record) and the records
// themselves. Each change is made on the engine through the page or control
// file class and on the model; the answers must agree, and a check compares
// every index with its map: every key is found with its record, both walk
// directions give the map's order, and no duplicate key can be added.
//
// Used by the randomized engine test and by the page file fuzz target, so it
// depends on the engine and the standard library only: a disagreement is
// returned as a text, empty when the engine agrees.
#pragma once

#include "icontrolfile.hpp"
#include "ipagefile.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace keyedmodel {

// Text of the first disagreement between engine and model; empty = agreement.
using Finding = std::string;

// The n-th control number, counting from 0: "001" to "999", then "001"
// again (a number in use makes the add a duplicate, as it would in the
// program), in number order, mostly rising as the program numbers new
// controls.
inline std::string controlNumberKey(unsigned n)
{
    char text[8];
    std::snprintf(text, sizeof text, "%03u", 1 + n % 999);
    return text;
}

// A record as the model keeps it: its key text for each index and a field
// that belongs to no key, which shows that a record's data travels with it.
struct Record {
    std::vector<std::string> keys;
    std::int32_t tag = 0;

    bool operator==(const Record&) const = default;
};

inline std::string printable(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

inline const char* failureName(IKeyedFile::Failure failure)
{
    switch (failure) {
    case IKeyedFile::Failure::none:
        return "none";
    case IKeyedFile::Failure::notFound:
        return "not found";
    case IKeyedFile::Failure::endOfOrder:
        return "end of order";
    case IKeyedFile::Failure::noCurrentRecord:
        return "no current record";
    case IKeyedFile::Failure::duplicateKey:
        return "duplicate key";
    case IKeyedFile::Failure::damagedFile:
        return "damaged file";
    case IKeyedFile::Failure::ioFailure:
        return "i/o failure";
    case IKeyedFile::Failure::notOpen:
        return "not open";
    case IKeyedFile::Failure::invalidRecord:
        return "invalid record";
    }
    return "?";
}

// Empty when the engine's last failure is the one expected.
inline Finding expectFailure(IKeyedFile& file, IKeyedFile::Failure expected, const std::string& what)
{
    if (file.lastFailure() == expected) {
        return {};
    }
    return what + " failed as " + failureName(file.lastFailure()) + " instead of " + failureName(expected);
}

inline std::string describe(const Record& record)
{
    std::string text = "{";
    for (const std::string& key : record.keys) {
        text += "\"" + printable(key) + "\" ";
    }
    return text + "tag " + std::to_string(record.tag) + "}";
}

// One kind of keyed file as the model reaches it: which indexes it has and how
// a record maps onto its fields.
class Subject {
public:
    virtual ~Subject() = default;
    virtual IKeyedFile& file() = 0;
    virtual int indexCount() const = 0;
    // Longest key text of an index (its key size less the closing NUL).
    virtual std::size_t keyLength(int index) const = 0;
    // The index whose key a title change changes.
    virtual int titleIndex() const = 0;
    // Fields := the record (all other bytes zero).
    virtual void load(const Record& record) = 0;
    // Fields := zero, then the key of one index.
    virtual void loadKey(int index, const std::string& key) = 0;
    virtual void setTitle(const std::string& title) = 0;
    // Changes the key of one index in the fields (a title or a number).
    virtual void setKey(int index, const std::string& key) = 0;
    // The record the fields hold now.
    virtual Record fields() const = 0;
    // Closes the files and opens them again through a new object, as a new
    // run of the program does.
    virtual void reopen() = 0;
    virtual std::string dataFile() const = 0;
    virtual std::string indexFile() const = 0;
};

// Levels of one index of an index file as it stands on disk: 1 while its
// root is a leaf; 0 when the file cannot be read that far.
inline int indexDepth(const std::string& indexFile, int index)
{
    std::ifstream in(indexFile, std::ios::binary);
    const std::vector<unsigned char> bytes { std::istreambuf_iterator<char>(in),
        std::istreambuf_iterator<char>() };
    const auto at = [&](std::size_t offset, std::size_t size) { return offset + size <= bytes.size(); };
    const std::size_t root = static_cast<std::size_t>(IndexDescriptorLayout::offsetOf(index))
        + static_cast<std::size_t>(IndexDescriptorLayout::rootNode.offset);
    if (!at(root, 4)) {
        return 0;
    }
    std::int32_t number = lebytes::get32(bytes.data() + root);
    for (int depth = 1; depth <= IIndexFile::maxDepth && number >= 0; ++depth) {
        const std::size_t node = static_cast<std::size_t>(RecordFileHeader::size)
            + static_cast<std::size_t>(number) * (IIndexNode::nodeDataSize + RecordFields::data)
            + RecordFields::data;
        if (!at(node, IIndexNode::nodeDataSize)) {
            return 0;
        }
        const unsigned char* data = bytes.data() + node;
        if (lebytes::get(data, IndexNodeLayout::kind) == IndexNodeLayout::leaf) {
            return depth;
        }
        number = lebytes::get(data + IndexNodeLayout::entries, IndexNodeLayout::value);
    }
    return 0;
}

// The page file: one index, the page title.
class PageSubject : public Subject {
public:
    explicit PageSubject(std::string base)
        : base_(std::move(base))
    {
        reopen();
    }
    IKeyedFile& file() override { return *page_; }
    int indexCount() const override { return 1; }
    std::size_t keyLength(int) const override { return IPageFile::titleKeySize - 1; }
    int titleIndex() const override { return 0; }
    void load(const Record& record) override
    {
        page_->clearFields();
        setFieldText(page_->pageTitle, record.keys[0]);
        page_->volume = record.tag;
    }
    void loadKey(int, const std::string& key) override
    {
        page_->clearFields();
        setFieldText(page_->pageTitle, key);
    }
    void setTitle(const std::string& title) override { setFieldText(page_->pageTitle, title); }
    void setKey(int, const std::string& key) override { setTitle(key); }
    Record fields() const override { return { { fieldText(page_->pageTitle) }, page_->volume }; }
    std::string dataFile() const override { return base_ + ".PGE"; }
    std::string indexFile() const override { return base_ + ".PGI"; }
    void reopen() override
    {
        page_.reset();
        page_ = std::make_unique<IPageFile>((base_ + ".PGE").c_str(), (base_ + ".PGI").c_str(), 1);
    }

private:
    std::string base_;
    std::unique_ptr<IPageFile> page_;
};

// The control file: index 0 the control number, index 1 the control title.
class ControlSubject : public Subject {
public:
    explicit ControlSubject(std::string base)
        : base_(std::move(base))
    {
        reopen();
    }
    IKeyedFile& file() override { return *controls_; }
    int indexCount() const override { return 2; }
    std::size_t keyLength(int index) const override
    {
        return (index == 0 ? IControlFile::numberKeySize : IControlFile::titleKeySize) - 1;
    }
    int titleIndex() const override { return 1; }
    void load(const Record& record) override
    {
        controls_->clearFields();
        setFieldText(controls_->controlNumber, record.keys[0]);
        setFieldText(controls_->controlTitle, record.keys[1]);
        controls_->sliderValue = record.tag;
    }
    void loadKey(int index, const std::string& key) override
    {
        controls_->clearFields();
        if (index == 0) {
            setFieldText(controls_->controlNumber, key);
        } else {
            setFieldText(controls_->controlTitle, key);
        }
    }
    void setTitle(const std::string& title) override { setFieldText(controls_->controlTitle, title); }
    void setKey(int index, const std::string& key) override
    {
        if (index == 0) {
            setFieldText(controls_->controlNumber, key);
        } else {
            setTitle(key);
        }
    }
    Record fields() const override
    {
        return { { fieldText(controls_->controlNumber), fieldText(controls_->controlTitle) },
            controls_->sliderValue };
    }
    std::string dataFile() const override { return base_ + ".BYT"; }
    std::string indexFile() const override { return base_ + ".BYI"; }
    void reopen() override
    {
        controls_.reset();
        controls_ = std::make_unique<IControlFile>((base_ + ".BYT").c_str(), (base_ + ".BYI").c_str(), 1);
    }

private:
    std::string base_;
    std::unique_ptr<IControlFile> controls_;
};

// The model: the records, and for each index its keys in order.
class Model {
public:
    explicit Model(int indexCount)
        : indexes_(static_cast<std::size_t>(indexCount))
    {
    }

    // The first index in which one of the record's keys is taken, or -1.
    int clash(const Record& record) const
    {
        for (std::size_t i = 0; i < indexes_.size(); ++i) {
            if (indexes_[i].count(record.keys[i]) != 0) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    int add(const Record& record)
    {
        const int id = nextId_++;
        records_[id] = record;
        for (std::size_t i = 0; i < indexes_.size(); ++i) {
            indexes_[i][record.keys[i]] = id;
        }
        return id;
    }
    void remove(int id)
    {
        const Record& record = records_.at(id);
        for (std::size_t i = 0; i < indexes_.size(); ++i) {
            indexes_[i].erase(record.keys[i]);
        }
        records_.erase(id);
    }
    void rekey(int id, int index, const std::string& key)
    {
        Record& record = records_.at(id);
        auto& keys = indexes_[static_cast<std::size_t>(index)];
        keys.erase(record.keys[static_cast<std::size_t>(index)]);
        record.keys[static_cast<std::size_t>(index)] = key;
        keys[key] = id;
    }
    const std::map<std::string, int>& index(int i) const { return indexes_[static_cast<std::size_t>(i)]; }
    const std::map<int, Record>& records() const { return records_; }
    const Record& record(int id) const { return records_.at(id); }
    std::size_t size() const { return records_.size(); }

private:
    std::vector<std::map<std::string, int>> indexes_;
    std::map<int, Record> records_;
    int nextId_ = 0;
};

// Finds the record whose key in an index is the given one; 0 or -1.
inline int findByKey(Subject& subject, int index, const std::string& key)
{
    subject.loadKey(index, key);
    return subject.file().perform(IKeyedFile::opFind, index, 1);
}

// Adds a record on both sides; the engine must refuse exactly the records
// with a key the model holds already.
inline Finding addRecord(Subject& subject, Model& model, const Record& record)
{
    subject.load(record);
    const int answer = subject.file().add();
    const int clash = model.clash(record);
    if (clash != -1) {
        if (answer != -1) {
            return "add of " + describe(record) + " succeeded with a duplicate key in index "
                + std::to_string(clash);
        }
        return expectFailure(subject.file(), IKeyedFile::Failure::duplicateKey, "add of " + describe(record));
    }
    if (answer != 0) {
        return "add of " + describe(record) + " answered " + std::to_string(answer) + " ("
            + failureName(subject.file().lastFailure()) + ")";
    }
    model.add(record);
    return {};
}

// Finds a record by its first key and makes it current for a change.
inline Finding positionOn(Subject& subject, const Record& record, const char* what)
{
    if (findByKey(subject, 0, record.keys[0]) != 0) {
        return std::string(what) + ": " + describe(record) + " not found by its key ("
            + failureName(subject.file().lastFailure()) + ")";
    }
    if (subject.file().reread() != 0) {
        return std::string(what) + ": reread of " + describe(record) + " failed";
    }
    return {};
}

// Changes the title of a record (the key of the subject's title index).
inline Finding retitle(Subject& subject, Model& model, int id, const std::string& title)
{
    const Record before = model.record(id);
    if (Finding f = positionOn(subject, before, "title change"); !f.empty()) {
        return f;
    }
    const int index = subject.titleIndex();
    subject.setTitle(title);
    const int answer = subject.file().update();
    const auto& keys = model.index(index);
    auto holder = keys.find(title);
    const bool duplicate = holder != keys.end() && holder->second != id;
    if (duplicate) {
        if (answer != -1) {
            return "title change of " + describe(before) + " to \"" + printable(title)
                + "\" succeeded though the title is taken";
        }
        return expectFailure(subject.file(), IKeyedFile::Failure::duplicateKey,
            "title change of " + describe(before) + " to \"" + printable(title) + "\"");
    }
    if (answer != 0) {
        return "title change of " + describe(before) + " to \"" + printable(title) + "\" answered "
            + std::to_string(answer) + " (" + failureName(subject.file().lastFailure()) + ")";
    }
    model.rekey(id, index, title);
    return {};
}

inline Finding removeRecord(Subject& subject, Model& model, int id)
{
    const Record record = model.record(id);
    if (Finding f = positionOn(subject, record, "remove"); !f.empty()) {
        return f;
    }
    if (subject.file().remove() != 0) {
        return "remove of " + describe(record) + " failed (" + failureName(subject.file().lastFailure())
            + ")";
    }
    model.remove(id);
    return {};
}

// Walks one index from one end to the other and compares the records met
// with the model's order.
inline Finding checkWalk(Subject& subject, const Model& model, int index, bool forward)
{
    IKeyedFile& file = subject.file();
    const auto& keys = model.index(index);
    std::vector<int> expected;
    for (const auto& [key, id] : keys) {
        expected.push_back(id);
    }
    if (!forward) {
        std::reverse(expected.begin(), expected.end());
    }
    const char* way = forward ? "forward" : "backward";
    file.setIndex(index);
    int answer = file.perform(forward ? IKeyedFile::opFirst : IKeyedFile::opLast, -1, 1);
    std::size_t seen = 0;
    for (; answer == 0; ++seen) {
        if (seen >= expected.size()) {
            file.setIndex(0);
            return std::string("walk ") + way + " of index " + std::to_string(index) + " gives more than the "
                + std::to_string(expected.size()) + " records of the model, next "
                + describe(subject.fields());
        }
        const Record& want = model.record(expected[seen]);
        if (subject.fields() != want) {
            file.setIndex(0);
            return std::string("walk ") + way + " of index " + std::to_string(index) + ", record "
                + std::to_string(seen) + ": " + describe(subject.fields()) + " instead of " + describe(want);
        }
        answer = forward ? file.perform(IKeyedFile::opNext, -1, 1) : file.previous(1);
    }
    file.setIndex(0);
    if (seen != expected.size()) {
        return std::string("walk ") + way + " of index " + std::to_string(index) + " ends after "
            + std::to_string(seen) + " of " + std::to_string(expected.size()) + " records ("
            + failureName(file.lastFailure()) + ")";
    }
    return expectFailure(file, IKeyedFile::Failure::endOfOrder,
        std::string("walk ") + way + " of index " + std::to_string(index) + " at its end");
}

// Compares the whole engine with the model: the files agree with each other,
// every key of every index is found with its record, both walk directions of
// every index equal the model, and adding a copy of a few stored keys is
// refused.
inline Finding checkAll(Subject& subject, const Model& model, std::mt19937& random, int duplicateTries = 4)
{
    // Between operations the files agree with each other, so that opening
    // them repairs nothing.
    if (const std::string fault = subject.file().checkFiles(); !fault.empty()) {
        return "the files disagree: " + fault;
    }
    for (int index = 0; index < subject.indexCount(); ++index) {
        for (const auto& [key, id] : model.index(index)) {
            const Record& want = model.record(id);
            if (findByKey(subject, index, key) != 0) {
                return "index " + std::to_string(index) + ": " + describe(want) + " not found by its key ("
                    + failureName(subject.file().lastFailure()) + ")";
            }
            if (subject.fields() != want) {
                return "index " + std::to_string(index) + ": finding " + describe(want) + " gives "
                    + describe(subject.fields());
            }
        }
        for (bool forward : { true, false }) {
            if (Finding f = checkWalk(subject, model, index, forward); !f.empty()) {
                return f;
            }
        }
    }
    // Keys that are not there, below, among and above the stored ones, are
    // not found.
    for (int index = 0; index < subject.indexCount(); ++index) {
        const auto& keys = model.index(index);
        std::vector<std::string> missing = { "", "\x7E\x7E" };
        if (!keys.empty() && keys.begin()->first.size() < subject.keyLength(index)) {
            missing.push_back(std::next(keys.begin(), static_cast<long>(keys.size() / 2))->first + "\x01");
        }
        for (const std::string& key : missing) {
            if (keys.count(key) != 0 || key.size() > subject.keyLength(index)) {
                continue;
            }
            const std::string what
                = "index " + std::to_string(index) + ": find of \"" + printable(key) + "\"";
            if (findByKey(subject, index, key) != -1) {
                return what + " found a record";
            }
            if (Finding f = expectFailure(subject.file(), IKeyedFile::Failure::notFound, what); !f.empty()) {
                return f;
            }
        }
    }
    subject.file().setIndex(0);
    if (model.size() == 0) {
        return {};
    }
    // A stored key taken over by a new record in one index (fresh keys in the
    // others) must be refused; the model must not change.
    Model unchanged = model;
    for (int t = 0; t < duplicateTries; ++t) {
        auto pick = model.records().begin();
        std::advance(pick, static_cast<long>(random() % model.size()));
        const int index = static_cast<int>(random() % static_cast<unsigned>(subject.indexCount()));
        Record copy = pick->second;
        bool keysFree = true;
        for (int i = 0; i < subject.indexCount(); ++i) {
            if (i == index) {
                continue;
            }
            std::string& key = copy.keys[static_cast<std::size_t>(i)];
            key = "\x7F\x7F" + std::to_string(t);
            if (subject.indexCount() == 2 && i == 0) {
                // A control number: a free one of "001" to "999".
                key.clear();
                for (unsigned n = 0; n < 999 && key.empty(); ++n) {
                    if (model.index(0).count(controlNumberKey(n)) == 0) {
                        key = controlNumberKey(n);
                    }
                }
                keysFree = !key.empty();
            }
        }
        if (!keysFree) {
            continue;
        }
        if (Finding f = addRecord(subject, unchanged, copy); !f.empty()) {
            return f;
        }
    }
    return {};
}

// A seeded run of random changes, checked against the model every
// checkEvery operations and at the end. The mix grows the file first (mostly
// adds, some in bursts of keys that sort between two stored keys), then
// churns it (title changes, removals, re-adds), then shrinks it with many
// removals, some of whole runs of neighbouring keys, so that nodes fill,
// split, empty and are freed at every level. The phases are laid out over
// `operations`; a run may stop earlier, after `stopAfter` operations, and
// then makes the same changes as the full run up to there.
class RandomRun {
public:
    RandomRun(Subject& subject, unsigned seed, int operations, int checkEvery, int stopAfter = -1)
        : subject_(subject)
        , model_(subject.indexCount())
        , random_(seed)
        , seed_(seed)
        , operations_(operations)
        , stopAfter_(stopAfter < 0 ? operations : stopAfter)
        , checkEvery_(checkEvery)
        , nextCheck_(checkEvery)
    {
    }

    Finding run()
    {
        while (done_ < stopAfter_) {
            if (Finding f = step(); !f.empty()) {
                return where() + f;
            }
            if (done_ >= nextCheck_) {
                nextCheck_ = done_ + checkEvery_;
                if (Finding f = checkAll(subject_, model_, random_); !f.empty()) {
                    return where() + "check: " + f;
                }
                ++checks_;
                noteDepths();
            }
        }
        if (Finding f = checkAll(subject_, model_, random_); !f.empty()) {
            return where() + "final check: " + f;
        }
        ++checks_;
        return {};
    }

    const Model& model() const { return model_; }
    std::size_t largest() const { return largest_; }
    int checks() const { return checks_; }
    // Deepest each index was at a check.
    const std::vector<int>& depths() const { return depths_; }

private:
    void noteDepths()
    {
        depths_.resize(static_cast<std::size_t>(subject_.indexCount()));
        for (int i = 0; i < subject_.indexCount(); ++i) {
            depths_[static_cast<std::size_t>(i)]
                = std::max(depths_[static_cast<std::size_t>(i)], indexDepth(subject_.indexFile(), i));
        }
    }

    std::string where() const
    {
        return "seed " + std::to_string(seed_) + ", operation " + std::to_string(done_) + ": ";
    }

    unsigned below(unsigned n) { return n == 0 ? 0 : static_cast<unsigned>(random_() % n); }
    bool chance(unsigned percent) { return below(100) < percent; }

    static std::string numberKey(unsigned n) { return controlNumberKey(n); }
    std::string titleKey(unsigned n, int extension = -1)
    {
        char text[24];
        if (extension < 0) {
            std::snprintf(text, sizeof text, "k%05u", n);
        } else {
            std::snprintf(text, sizeof text, "k%05u%03d", n, extension);
        }
        return text;
    }
    unsigned titleSpace() const { return 4000; }

    Record freshRecord()
    {
        Record record;
        if (subject_.indexCount() == 2) {
            record.keys.push_back(numberKey(chance(85) ? nextNumber_++ : below(nextNumber_ + 1)));
        }
        record.keys.push_back(titleKey(below(titleSpace())));
        record.tag = static_cast<std::int32_t>(random_() & 0xFFFFFF);
        return record;
    }

    Finding add(const Record& record)
    {
        ++done_;
        return addRecord(subject_, model_, record);
    }

    int randomId()
    {
        auto pick = model_.records().begin();
        std::advance(pick, static_cast<long>(below(static_cast<unsigned>(model_.size()))));
        return pick->first;
    }

    Finding removeId(int id)
    {
        ++done_;
        removed_.push_back(model_.record(id));
        if (removed_.size() > 4000) {
            removed_.erase(removed_.begin(), removed_.begin() + 2000);
        }
        return removeRecord(subject_, model_, id);
    }

    // Keys that sort between a stored title and the next: the title followed
    // by three digits.
    Finding burst()
    {
        const unsigned base = below(titleSpace());
        const int length = 5 + static_cast<int>(below(36));
        for (int i = 0; i < length && done_ < stopAfter_; ++i) {
            Record record = freshRecord();
            record.keys.back() = titleKey(base, i);
            if (Finding f = add(record); !f.empty()) {
                return f;
            }
        }
        return {};
    }

    // A run of records neighbouring in title order.
    Finding removeRun()
    {
        const auto& titles = model_.index(subject_.titleIndex());
        auto at = titles.begin();
        std::advance(at, static_cast<long>(below(static_cast<unsigned>(titles.size()))));
        std::vector<int> ids;
        for (int i = 5 + static_cast<int>(below(36)); i > 0 && at != titles.end(); --i, ++at) {
            ids.push_back(at->second);
        }
        for (int id : ids) {
            if (Finding f = removeId(id); !f.empty()) {
                return f;
            }
        }
        return {};
    }

    Finding step()
    {
        const double progress = static_cast<double>(done_) / operations_;
        const unsigned roll = below(100);
        if (model_.size() > largest_) {
            largest_ = model_.size();
        }
        if (below(1000) == 0) {
            subject_.reopen();
        }
        if (model_.size() == 0) {
            return add(freshRecord());
        }
        // Shares of: add, burst, title change, remove, run removal, re-add.
        static const unsigned growth[] = { 66, 16, 6, 8, 2, 2 };
        static const unsigned churn[] = { 25, 5, 20, 25, 10, 15 };
        static const unsigned shrink[] = { 8, 2, 10, 45, 30, 5 };
        const unsigned* shares = progress < 0.55 ? growth : progress < 0.8 ? churn : shrink;
        unsigned kind = 0;
        for (unsigned sum = shares[0]; roll >= sum; sum += shares[++kind]) { }
        switch (kind) {
        case 0:
            return add(freshRecord());
        case 1:
            return burst();
        case 2: {
            ++done_;
            std::string title = titleKey(below(titleSpace()), chance(30) ? static_cast<int>(below(40)) : -1);
            return retitle(subject_, model_, randomId(), title);
        }
        case 3:
            return removeId(randomId());
        case 4:
            return removeRun();
        default:
            if (removed_.empty()) {
                return add(freshRecord());
            }
            const std::size_t pick = below(static_cast<unsigned>(removed_.size()));
            Record again = removed_[pick];
            removed_.erase(removed_.begin() + static_cast<long>(pick));
            return add(again);
        }
    }

    Subject& subject_;
    Model model_;
    std::mt19937 random_;
    unsigned seed_;
    int operations_;
    int stopAfter_;
    int checkEvery_;
    int done_ = 0;
    int nextCheck_ = 0;
    int checks_ = 0;
    unsigned nextNumber_ = 0;
    std::size_t largest_ = 0;
    std::vector<int> depths_;
    std::vector<Record> removed_;
};

} // namespace keyedmodel

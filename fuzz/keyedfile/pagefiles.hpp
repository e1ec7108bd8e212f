// Shared by the fuzz target and its seed maker: how one fuzz input holds the
// four files of a page, and the operations it runs on them.
//
// Input layout: four little-endian uint16 lengths, then the bytes of N.PGE,
// N.PGI, N.BYT and N.BYI of those lengths (each cut to what is left), then a
// script of two-byte steps. A length of 0xFFFF means the file is missing.
//
// The script runs twice: on the files of the input, which may be damaged
// (any answer is allowed there, but opening must leave the files agreeing
// with each other, and so must every operation after it; an added record
// must be found and a removed one must not), and on new files beside a model
// of their records, where every answer must be the model's, also after the
// files were damaged in ways that keep their live records and opened again.
#pragma once

#include "icontrolfile.hpp"
#include "ipagefile.hpp"
#include "keyedmodel.hpp"
#include "readscope.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace pagefuzz {

// A wrong answer is a finding as much as a crash: it stops the fuzzer with
// the input that gave it.
[[noreturn]] inline void wrongAnswer(const std::string& text)
{
    std::fprintf(stderr, "wrong answer: %s\n", text.c_str());
    std::abort();
}

inline const char* const fileSuffixes[4] = { ".PGE", ".PGI", ".BYT", ".BYI" };

// A file's bytes (none when it cannot be read).
inline std::vector<unsigned char> fileBytes(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

inline void setControl(IControlFile& controls, int number, int title)
{
    controls.clearFields();
    std::snprintf(controls.controlNumber, sizeof controls.controlNumber, "%.03d", number);
    std::snprintf(controls.controlTitle, sizeof controls.controlTitle, "Knob %d", title);
    std::snprintf(controls.sysExPlace(0), 3, "F0");
    std::snprintf(controls.sysExPlace(1), 3, "##");
    std::snprintf(controls.sysExPlace(2), 3, "F7");
    controls.isSlider = (number % 2) != 0 ? 'Y' : 'N';
    controls.is14Bit = 'N';
    controls.range1 = 0;
    controls.range2 = 127;
    controls.sliderValue = number;
}

// After an add that answered 0 the record is found by its number, unless
// the file turns out damaged; after a remove that answered 0 it is not.
inline void checkNumber(IControlFile& controls, int number, bool present, const char* after)
{
    using Failure = IKeyedFile::Failure;
    setControl(controls, number, 0);
    const int found = controls.perform(IKeyedFile::opFind, 0, 1);
    const Failure why = controls.lastFailure();
    const bool trusted = why != Failure::damagedFile && why != Failure::ioFailure;
    if (present ? found != 0 && trusted : found == 0) {
        wrongAnswer(std::string("control ") + std::to_string(number)
            + (present ? " not found after " : " found after ") + after + " (" + keyedmodel::failureName(why)
            + ")");
    }
}

// Opening repairs files that disagree, and operations on files that agree
// keep them so: a keyed file whose files are both open must agree, or have
// failed for a reason other than a repair that went wrong.
inline void checkAgreement(IKeyedFile& file, const char* what, const char* when)
{
    if (file.failed()) {
        wrongAnswer(
            std::string(what) + " " + when + ": the repair failed (" + file.repairReport().fault + ")");
    }
    if (file.isOpen() && file.indexFileOpen()) {
        if (const std::string fault = file.checkFiles(); !fault.empty()) {
            wrongAnswer(std::string(what) + " " + when + ": the files disagree (" + fault + ")");
        }
    }
}

// Walks every order the files offer: page index, both control indexes both
// ways, and the physical order of the control records.
inline int walkAll(IPageFile& page, IControlFile& controls)
{
    int seen = 0;
    for (int r = page.perform(IKeyedFile::opFirst, 0, 1); r == 0;
         r = page.perform(IKeyedFile::opNext, 0, 1)) {
        ++seen;
    }
    for (int index = 0; index < 2; ++index) {
        controls.setIndex(index);
        for (int r = controls.perform(IKeyedFile::opFirst, -1, 1); r == 0;
             r = controls.perform(IKeyedFile::opNext, -1, 1)) {
            ++seen;
        }
        for (int r = controls.perform(IKeyedFile::opLast, -1, 1); r == 0; r = controls.previous(1)) {
            ++seen;
        }
    }
    controls.setIndex(-1);
    controls.first();
    while (controls.next(1) == 0) {
        ++seen;
    }
    controls.setIndex(0);
    return seen;
}

// What a reader gets from the files: every record met in the page's order
// and in both directions of both control indexes, each with its fields, and
// each walk's answer at its end.
inline std::string readEverything(IPageFile& page, IControlFile& controls)
{
    std::string seen;
    auto note = [&](const char* fields, std::size_t size, int answer) {
        seen.append(fields, size);
        seen += '|' + std::to_string(answer) + '\n';
    };
    auto pageFields = [&](int answer) { note(page.pageTitle, sizeof page.pageTitle, answer); };
    auto controlFields = [&](int answer) {
        note(controls.controlNumber, sizeof controls.controlNumber, answer);
        note(controls.controlTitle, sizeof controls.controlTitle, controls.sliderValue);
    };
    int r = 0;
    for (r = page.perform(IKeyedFile::opFirst, 0, 1); r == 0; r = page.perform(IKeyedFile::opNext, 0, 1)) {
        pageFields(r);
    }
    pageFields(r);
    for (int index = 0; index < 2; ++index) {
        controls.setIndex(index);
        for (r = controls.perform(IKeyedFile::opFirst, -1, 1); r == 0;
             r = controls.perform(IKeyedFile::opNext, -1, 1)) {
            controlFields(r);
        }
        controlFields(r);
        for (r = controls.perform(IKeyedFile::opLast, -1, 1); r == 0; r = controls.previous(1)) {
            controlFields(r);
        }
        controlFields(r);
    }
    controls.setIndex(0);
    return seen;
}

// Runs the script on the open files: adds, finds, updates, removes.
inline void runScript(IPageFile& page, IControlFile& controls, const std::uint8_t* script, std::size_t length)
{
    for (std::size_t i = 0; i + 1 < length; i += 2) {
        const int op = script[i] % 9;
        const int arg = script[i + 1];
        switch (op) {
        case 0:
            setControl(controls, arg % 40 + 1, arg % 13);
            if (controls.add() == 0) {
                checkNumber(controls, arg % 40 + 1, true, "its add");
            }
            break;
        case 1:
            setControl(controls, arg % 40 + 1, 0);
            if (controls.perform(IKeyedFile::opFind, 0, 1) == 0 && controls.reread() == 0) {
                std::snprintf(controls.controlTitle, sizeof controls.controlTitle, "Moved %d", arg % 17);
                controls.sliderValue = arg;
                controls.update();
            }
            break;
        case 2:
            setControl(controls, arg % 40 + 1, 0);
            if (controls.perform(IKeyedFile::opFind, 0, 1) == 0 && controls.reread() == 0
                && controls.remove() == 0) {
                checkNumber(controls, arg % 40 + 1, false, "its removal");
            }
            break;
        case 3:
            setControl(controls, arg % 40 + 1, 0);
            controls.perform(IKeyedFile::opBelow + arg % 3, 0, 1);
            controls.perform(IKeyedFile::opNext, 0, 0);
            controls.remove();
            break;
        case 4:
            controls.perform((arg & 1) != 0 ? IKeyedFile::opLast : IKeyedFile::opFirst, arg % 2, 1);
            controls.reread();
            controls.update();
            break;
        case 5:
            page.clearFields();
            std::snprintf(page.pageTitle, sizeof page.pageTitle, "Page %d", arg % 30);
            if (page.perform(IKeyedFile::opFind, 0, 1) == 0 && page.reread() == 0) {
                page.volume = arg;
                page.update();
            } else {
                page.add();
            }
            break;
        case 6:
            controls.closeAll();
            controls.openAll();
            break;
        case 7:
            page.perform(IKeyedFile::opFirst, 0, 1);
            if (page.reread() == 0) {
                page.remove();
            }
            break;
        default:
            walkAll(page, controls);
            break;
        }
    }
}

// The script on new files beside the model. Each step is an operation byte
// (its low three bits the kind, the other five a count) and an argument byte
// that places the change among the stored keys: add one record; a burst of
// adds of rising titles at one place (the next burst there goes on after
// it); a title change; a removal; removal of a run of neighbouring titles;
// re-add of the record removed last; closing and opening the files again; a
// full check. The first byte's low bit chooses the page file or the control
// file. Bounds on the steps, the records and the checks keep one input
// within a second or so, while leaving room for trees of three and four
// levels.
class ModelScript {
public:
    static constexpr std::size_t maxSteps = 300;
    static constexpr std::size_t maxRecords = 2000;
    static constexpr int maxChecks = 3;
    static constexpr int maxDamages = 3;

    ModelScript(const std::string& base, const std::uint8_t* script, std::size_t length)
        : script_(script)
        , length_(length)
    {
        if (length > 0 && (script[0] & 1) != 0) {
            subject_ = std::make_unique<keyedmodel::PageSubject>(base);
        } else {
            subject_ = std::make_unique<keyedmodel::ControlSubject>(base);
        }
        model_ = std::make_unique<keyedmodel::Model>(subject_->indexCount());
    }

    void run()
    {
        for (std::size_t i = 0; i + 1 < length_ && i / 2 < maxSteps; i += 2) {
            step(script_[i] % 8, script_[i] / 8 + 1, script_[i + 1]);
        }
        std::mt19937 random(static_cast<unsigned>(length_));
        check(keyedmodel::checkAll(*subject_, *model_, random, 2), "final check");
        subject_->reopen();
        check(keyedmodel::checkAll(*subject_, *model_, random, 2), "check after opening again");
    }

private:
    void check(const keyedmodel::Finding& finding, const char* where)
    {
        if (!finding.empty()) {
            wrongAnswer(std::string(where) + ": " + finding);
        }
    }

    // Titles by place: "k" and five digits, and after a burst's place three
    // more digits, so that a burst's titles sort between two places.
    static std::string title(unsigned place, int extension = -1)
    {
        char text[24];
        if (extension < 0) {
            std::snprintf(text, sizeof text, "k%05u", place * 15);
        } else {
            std::snprintf(text, sizeof text, "k%05u%03d", place * 15, extension % 1000);
        }
        return text;
    }

    keyedmodel::Record record(const std::string& titleText, unsigned salt)
    {
        keyedmodel::Record r;
        if (subject_->indexCount() == 2) {
            // Mostly the next number, as the program numbers new controls.
            const unsigned n = salt % 5 == 0 ? salt % (nextNumber_ + 1) : nextNumber_++;
            r.keys.push_back(keyedmodel::controlNumberKey(n));
        }
        r.keys.push_back(titleText);
        r.tag = static_cast<std::int32_t>(salt);
        return r;
    }

    // The record at the argument's share of the title order.
    auto atShare(std::uint8_t arg) const
    {
        const auto& titles = model_->index(subject_->titleIndex());
        return std::next(titles.begin(), static_cast<long>(arg * titles.size() / 256));
    }

    void add(const keyedmodel::Record& r)
    {
        if (model_->size() < maxRecords) {
            check(keyedmodel::addRecord(*subject_, *model_, r), "add");
        }
    }

    void remove(int id)
    {
        removed_.push_back(model_->record(id));
        check(keyedmodel::removeRecord(*subject_, *model_, id), "remove");
    }

    void step(int kind, int count, std::uint8_t arg)
    {
        ++steps_;
        const unsigned salt = arg * 131U + steps_ * 7U;
        if (model_->size() == 0 && kind >= 2 && kind <= 4) {
            kind = 0;
        }
        switch (kind) {
        case 0:
            add(record(title(arg, count % 3 == 0 ? static_cast<int>(salt % 1000) : -1), salt));
            break;
        case 1:
            for (int i = 0; i < count; ++i) {
                add(record(title(arg, burstEnd_[arg]++), salt + static_cast<unsigned>(i)));
            }
            break;
        case 2:
            check(keyedmodel::retitle(*subject_, *model_, atShare(arg)->second, title(salt % 256, count - 2)),
                "title change");
            break;
        case 3:
            remove(atShare(arg)->second);
            break;
        case 4: {
            const auto& titles = model_->index(subject_->titleIndex());
            std::vector<int> ids;
            for (auto at = atShare(arg); at != titles.end() && static_cast<int>(ids.size()) < count; ++at) {
                ids.push_back(at->second);
            }
            for (int id : ids) {
                remove(id);
            }
            break;
        }
        case 5:
            if (!removed_.empty()) {
                add(removed_.back());
                removed_.pop_back();
            }
            break;
        case 6:
            // An odd count opens the files again as they are; an even one
            // damages them first, and the repaired files must still answer
            // like the model.
            if (count % 2 == 0 && damages_++ < maxDamages) {
                damage(salt);
                subject_->reopen();
                checkAgreement(subject_->file(), "a damaged page", "after opening");
                std::mt19937 random(salt);
                check(keyedmodel::checkAll(*subject_, *model_, random, 1), "check after a repair");
            } else {
                subject_->reopen();
            }
            break;
        default:
            if (checks_++ < maxChecks) {
                std::mt19937 random(salt);
                check(keyedmodel::checkAll(*subject_, *model_, random, 1), "check");
            }
            break;
        }
    }

    // Damages the files as a killed change or a damaged disk would, while
    // keeping every live record as it is (so the model still holds): any byte
    // of the index file but its record size, the index file cut or missing,
    // the data file's free chain and its deleted records, a live record copied
    // over a deleted one or onto the end (a key twice, with the same record
    // behind it), a part of a record left at the end.
    void damage(unsigned salt)
    {
        std::mt19937 random(salt);
        const auto read = fileBytes;
        std::vector<unsigned char> data = read(subject_->dataFile());
        std::vector<unsigned char> index = read(subject_->indexFile());
        bool indexMissing = false;
        const std::size_t recordSize = static_cast<std::size_t>(subject_->file().storedRecordSize());
        const std::size_t head = RecordFileHeader::size;
        auto records = [&] { return data.size() > head ? (data.size() - head) / recordSize : 0; };
        auto record = [&](std::size_t n) { return data.data() + head + n * recordSize; };
        auto pick = [&](bool live) -> long {
            std::vector<std::size_t> found;
            for (std::size_t n = 0; n < records(); ++n) {
                if ((lebytes::get(record(n), RecordFields::status) == RecordFields::live) == live) {
                    found.push_back(n);
                }
            }
            return found.empty() ? -1 : static_cast<long>(found[random() % found.size()]);
        };
        const bool whole = data.size() >= head && (data.size() - head) % recordSize == 0;
        bool partAtTheEnd = !whole;
        for (int changes = 1 + static_cast<int>(random() % 4); changes > 0; --changes) {
            switch (random() % 8) {
            case 0:
                if (index.size() > RecordFileHeader::recordSize.end()) {
                    const std::size_t at = RecordFileHeader::recordSize.end()
                        + random() % (index.size() - RecordFileHeader::recordSize.end());
                    index[at] = static_cast<unsigned char>(random());
                }
                break;
            case 1:
                index.resize(random() % (index.size() + 1));
                break;
            case 2:
                indexMissing = true;
                break;
            case 3:
                if (data.size() >= RecordFileHeader::freeHead.end()) {
                    lebytes::put(
                        data.data(), RecordFileHeader::freeHead, static_cast<std::int32_t>(random()));
                }
                break;
            case 4:
                if (const long n = pick(false); n >= 0) {
                    if (random() % 2 == 0) {
                        lebytes::put(record(static_cast<std::size_t>(n)), RecordFields::nextFree,
                            static_cast<std::int32_t>(random()));
                    } else {
                        lebytes::put(record(static_cast<std::size_t>(n)), RecordFields::status,
                            static_cast<std::int16_t>(1 + random() % 0xFFFE));
                    }
                }
                break;
            case 5: {
                const long from = pick(true);
                const long to = pick(false);
                if (from >= 0 && to >= 0) {
                    std::copy_n(record(static_cast<std::size_t>(from)), recordSize,
                        record(static_cast<std::size_t>(to)));
                }
                break;
            }
            case 6:
                if (const long from = pick(true); from >= 0 && !partAtTheEnd) {
                    const std::vector<unsigned char> copy(record(static_cast<std::size_t>(from)),
                        record(static_cast<std::size_t>(from)) + recordSize);
                    data.insert(data.end(), copy.begin(), copy.end());
                }
                break;
            default:
                if (!partAtTheEnd && data.size() >= head) {
                    for (std::size_t n = 1 + random() % (recordSize - 1); n > 0; --n) {
                        data.push_back(static_cast<unsigned char>(random()));
                    }
                    partAtTheEnd = true;
                }
                break;
            }
        }
        auto write = [](const std::string& name, const std::vector<unsigned char>& bytes) {
            std::ofstream out(name, std::ios::binary | std::ios::trunc);
            out.write(
                reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        };
        write(subject_->dataFile(), data);
        if (indexMissing) {
            std::remove(subject_->indexFile().c_str());
        } else {
            write(subject_->indexFile(), index);
        }
    }

    const std::uint8_t* script_;
    std::size_t length_;
    std::unique_ptr<keyedmodel::Subject> subject_;
    std::unique_ptr<keyedmodel::Model> model_;
    std::vector<keyedmodel::Record> removed_;
    std::map<std::uint8_t, int> burstEnd_;
    unsigned nextNumber_ = 0;
    unsigned steps_ = 0;
    int checks_ = 0;
    int damages_ = 0;
};

} // namespace pagefuzz

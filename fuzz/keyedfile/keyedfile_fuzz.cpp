// libFuzzer target: fuzz bytes become the four files of a page, which are
// opened through the page and control file classes, walked in every order and
// changed by a short script; the same script then runs on new files beside a
// model of their records. Any crash, hang, sanitizer report or answer that
// differs from the model is a fault. The page is opened as the program opens
// it, in a read scope (its files read from copies), as well as without one:
// what both read must be the same.
#include "pagefiles.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string folder;

void removeFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// Base name of the four page files, in a folder of this process that is
// removed when the fuzzer ends.
const std::string& workDirectory()
{
    static const std::string base = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelvoran-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        folder = pattern;
        std::atexit(removeFolder);
        return pattern + "/PAGE";
    }();
    return base;
}

void writeFile(const std::string& name, const std::uint8_t* bytes, std::size_t length, bool present)
{
    ::unlink(name.c_str());
    if (!present) {
        return;
    }
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        std::abort();
    }
    if (length > 0 && ::write(fd, bytes, length) != static_cast<ssize_t>(length)) {
        std::abort();
    }
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 8) {
        return 0;
    }
    const std::string& base = workDirectory();
    std::size_t offset = 8;
    std::string names[4];
    bool present[4];
    std::vector<unsigned char> written[4];
    for (int i = 0; i < 4; ++i) {
        std::size_t wanted = data[2 * i] | (data[2 * i + 1] << 8);
        present[i] = wanted != 0xFFFF;
        std::size_t length = present[i] ? std::min(wanted, size - offset) : 0;
        names[i] = base + pagefuzz::fileSuffixes[i];
        writeFile(names[i], data + offset, length, present[i]);
        written[i].assign(data + offset, data + offset + length);
        offset += length;
    }
    // Files opened and refused after all are put back as they were found,
    // whatever the opening repaired; files it created are the caller's to
    // remove. The opening checks the files from copies, as the program's.
    {
        const ReadScope reading;
        IPageFile page(names[0].c_str(), names[1].c_str(), 1);
        IControlFile controls(names[2].c_str(), names[3].c_str(), 1);
        if (page.undoRepair() != 0 || controls.undoRepair() != 0) {
            pagefuzz::wrongAnswer("the files could not be put back as they were found");
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (present[i] && pagefuzz::fileBytes(names[i]) != written[i]) {
            pagefuzz::wrongAnswer(names[i] + " changed although the opening was undone");
        }
        if (!present[i]) {
            ::unlink(names[i].c_str());
        }
    }
    {
        IPageFile page(names[0].c_str(), names[1].c_str(), 1);
        IControlFile controls(names[2].c_str(), names[3].c_str(), 1);
        pagefuzz::checkAgreement(page, "the page file", "after opening");
        pagefuzz::checkAgreement(controls, "the control file", "after opening");
        pagefuzz::walkAll(page, controls);
        pagefuzz::runScript(page, controls, data + offset, size - offset);
        pagefuzz::walkAll(page, controls);
        pagefuzz::checkAgreement(page, "the page file", "after the script");
        pagefuzz::checkAgreement(controls, "the control file", "after the script");
    }
    // The files as the script left them, read from copies in a read scope and
    // through the mappings outside one.
    std::string fromCopies;
    {
        const ReadScope reading;
        IPageFile page(names[0].c_str(), names[1].c_str(), 1);
        IControlFile controls(names[2].c_str(), names[3].c_str(), 1);
        fromCopies = pagefuzz::readEverything(page, controls);
    }
    {
        IPageFile page(names[0].c_str(), names[1].c_str(), 1);
        IControlFile controls(names[2].c_str(), names[3].c_str(), 1);
        if (pagefuzz::readEverything(page, controls) != fromCopies) {
            pagefuzz::wrongAnswer("a page read in a read scope reads otherwise than without one");
        }
    }
    const std::string model = base + "-model";
    for (const char* suffix : pagefuzz::fileSuffixes) {
        ::unlink((model + suffix).c_str());
    }
    pagefuzz::ModelScript(model, data + offset, size - offset).run();
    return 0;
}

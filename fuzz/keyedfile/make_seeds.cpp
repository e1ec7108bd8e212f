// Writes well-formed seed inputs for the fuzz target: pages made by the engine
// itself (empty, small, with split trees, with deleted records), each packed
// in the fuzz input layout with a short script.
#include "pagefiles.hpp"

#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

void writeSeed(const std::string& folder, const std::string& seedName, int controls, int removed,
    const std::vector<std::uint8_t>& script)
{
    const std::string base = folder + "/tmp-" + seedName;
    {
        IPageFile page((base + ".PGE").c_str(), (base + ".PGI").c_str(), 1);
        page.clearFields();
        std::snprintf(page.pageTitle, sizeof page.pageTitle, "Seed %s", seedName.c_str());
        page.octave = 4;
        page.volume = 100;
        page.add();
        IControlFile file((base + ".BYT").c_str(), (base + ".BYI").c_str(), 1);
        for (int n = 1; n <= controls; ++n) {
            pagefuzz::setControl(file, n, n);
            file.add();
        }
        for (int n = 1; n <= removed; ++n) {
            pagefuzz::setControl(file, n * 3, 0);
            if (file.perform(IKeyedFile::opFind, 0, 1) == 0 && file.reread() == 0) {
                file.remove();
            }
        }
    }
    std::vector<std::uint8_t> seed(8);
    for (int i = 0; i < 4; ++i) {
        std::string name = base + pagefuzz::fileSuffixes[i];
        std::vector<std::uint8_t> bytes = pagefuzz::fileBytes(name);
        ::unlink(name.c_str());
        seed[2 * i] = static_cast<std::uint8_t>(bytes.size() & 0xFF);
        seed[2 * i + 1] = static_cast<std::uint8_t>(bytes.size() >> 8);
        seed.insert(seed.end(), bytes.begin(), bytes.end());
    }
    seed.insert(seed.end(), script.begin(), script.end());
    std::ofstream out(folder + "/seed-" + seedName, std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    writeSeed(folder, "empty", 0, 0, {});
    writeSeed(folder, "small", 5, 1, { 0, 7, 1, 3, 2, 4, 8, 0 });
    writeSeed(folder, "split", 30, 4, { 0, 33, 3, 5, 4, 1, 6, 0, 8, 0 });
    writeSeed(folder, "deep", 60, 20, { 2, 10, 2, 11, 0, 12, 5, 3, 7, 0, 8, 1 });
    writeSeed(folder, "wide", 150, 40, { 2, 130, 0, 140, 3, 9, 4, 3, 6, 0, 8, 2 });
    // Scripts for the new files beside the model. The first byte's low bit
    // chooses the file; an operation byte is kind + 8 * (count - 1).
    // On the page file: 162 rising titles (three levels), the nine of the
    // last leaf under the root's first child removed and one added again,
    // then 90 titles before all others, which split the first leaf and then
    // its parent while that parent's last child holds a title above its
    // separator.
    std::vector<std::uint8_t> page;
    for (std::uint8_t place = 1; place <= 6; ++place) {
        page.insert(page.end(), { 1 + 8 * 26, place });
    }
    page.insert(page.end(), { 4 + 8 * 8, 114, 5, 0 });
    for (int i = 0; i < 3; ++i) {
        page.insert(page.end(), { 1 + 8 * 29, 0 });
    }
    page.insert(page.end(), { 7, 0 });
    writeSeed(folder, "model-page", 0, 0, page);
    // On the control file: bursts, runs removed, title changes, re-adds.
    writeSeed(folder, "model-controls", 0, 0,
        { 1 + 8 * 31, 10, 1 + 8 * 31, 200, 1 + 8 * 31, 90, 1 + 8 * 31, 40, 1 + 8 * 31, 150, 4 + 8 * 20, 60,
            2 + 8 * 3, 77, 3, 5, 5, 0, 1 + 8 * 31, 41, 7, 0, 6, 0, 4 + 8 * 31, 128, 0, 3, 7, 1 });
    return 0;
}

/*
 * Builds a read-only table of program resources from a folder: text definition files (*.rc) give
 * strings, menus, help tables and help sub-tables, and the bitmaps and icons subfolders give
 * pictures whose file names carry their ids. Each .rc file is parsed line by line by addSource,
 * which keeps a small block state for multi-line entries and records every malformed line as an
 * error instead of stopping. Every kind of resource goes through define, which keeps the first
 * definition of an id and reports later ones. program() builds the library once from the Qt
 * resource folder, and the lookups return nullptr or an empty value for an unknown id.
 */
#include "resourcelibrary.hpp"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>

#include <charconv>
#include <optional>
#include <utility>

// Registers the Qt resources compiled from resources/. A static library's resource
// object could be dropped by the linker when nothing refers to it; this reference
// keeps it in every program that uses the library.
static void initProgramResources()
{
#ifndef KELVORAN_NO_PROGRAM_RESOURCES
    Q_INIT_RESOURCE(kelvoran_resources);
#endif
}

namespace {

// Every id lies in 0..65535; parseId and pictureId both reject anything larger.
constexpr unsigned long maxId = 65535;

// A bare word always holds at least one character, because it starts at a character that is
// neither a blank nor a quote; a quoted text may be empty. quoted keeps a text such as "end" from
// being taken as a keyword.
struct Word {
    std::string text;
    bool quoted = false;
};

// Splits one line into bare words and quoted texts; nullopt with a message on a
// malformed text.
std::optional<std::vector<Word>> splitWords(std::string_view line, std::string& problem)
{
    std::vector<Word> words;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        Word word;
        if (c == '"') {
            word.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\') {
                    // A backslash as the last character of the line leaves closed false, so it is
                    // reported as a missing closing quote.
                    if (i >= line.size()) {
                        break;
                    }
                    char e = line[i++];
                    switch (e) {
                    case '"':
                        word.text += '"';
                        break;
                    case '\\':
                        word.text += '\\';
                        break;
                    case 'n':
                        word.text += '\n';
                        break;
                    case 't':
                        word.text += '\t';
                        break;
                    default:
                        problem = std::string("unknown escape \\") + e + " in a text";
                        return std::nullopt;
                    }
                    continue;
                }
                word.text += d;
            }
            if (!closed) {
                problem = "text without its closing quote";
                return std::nullopt;
            }
            // Rejects input such as "a"b, so a quoted text and a bare word never run together.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                problem = "a text must be followed by a blank";
                return std::nullopt;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                if (line[i] == '"') {
                    problem = "quote inside a word";
                    return std::nullopt;
                }
                word.text += line[i++];
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

// Accepts only an unquoted run of decimal digits: from_chars for an unsigned type takes no sign,
// end != last rejects "12a", and an out-of-range result sets ec. "70000" parses but fails the
// maxId check; "007" gives 7.
std::optional<unsigned long> parseId(const Word& word)
{
    if (word.quoted || word.text.empty()) {
        return std::nullopt;
    }
    unsigned long value = 0;
    const char* first = word.text.data();
    const char* last = first + word.text.size();
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || value > maxId) {
        return std::nullopt;
    }
    return value;
}

// The id at the start of a picture's file name: "15034.png" or "15034-close-page.png".
std::optional<unsigned long> pictureId(const QString& fileName)
{
    // The match is case-sensitive, so ".PNG" fails. The suffix after the dash may not contain a
    // slash. Five digits can reach 99999, so the range check below is still needed.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})(-[^/]*)?\\.png$"));
    QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    unsigned long id = match.captured(1).toULong();
    if (id > maxId) {
        return std::nullopt;
    }
    return id;
}

} // namespace

// Keeps the first definition of an id. A later one is reported at its own place, naming the
// first's place, and is dropped before value is forwarded, so a rejected value is never moved
// from.
template <typename Map, typename Value>
void ResourceLibrary::define(Map& map, std::map<unsigned long, Origin>& origins, const char* kind,
    unsigned long id, Value&& value, const Origin& origin)
{
    auto known = origins.find(id);
    if (known != origins.end()) {
        const Origin& first = known->second;
        error(origin,
            std::string(kind) + " " + std::to_string(id) + " is already defined at " + first.source
                + (first.line > 0 ? ":" + std::to_string(first.line) : std::string()));
        return;
    }
    origins.emplace(id, origin);
    map.emplace(id, std::forward<Value>(value));
}

void ResourceLibrary::error(const Origin& origin, const std::string& message)
{
    std::string place = origin.line > 0 ? origin.source + ":" + std::to_string(origin.line) : origin.source;
    errors_.push_back(place + ": " + message);
}

// Outside a block, a line may start a string, menu, helptable or helpsubtable; inside a block,
// lines are rows until end. A bad line is reported and skipped, and the rest of the file is still
// read.
void ResourceLibrary::addSource(std::string_view sourceName, std::string_view text)
{
    enum class Block { none, menu, helpTable, helpSubTable };
    Block block = Block::none;
    Origin blockOrigin;
    unsigned long blockId = 0;
    ResourceMenu menu;
    // These pointers stay valid: while a submenu's list is on top, rows go only to that innermost
    // list, and the enclosing list is not touched until the pointer has been popped.
    std::vector<std::vector<ResourceMenuItem>*> menuStack; // innermost item list last
    std::vector<ResourceHelpTableEntry> helpRows;
    std::vector<ResourceHelpSubTableEntry> subRows;

    // Stores the collected block under its id, resets the accumulators and the stack, and returns
    // to the top level. A block whose id is taken is dropped whole.
    auto closeBlock = [&]() {
        switch (block) {
        case Block::menu:
            menu.id = blockId;
            define(menus_, menuOrigins_, "menu", blockId, std::move(menu), blockOrigin);
            // Reset by assignment, since menu has either been moved into the map or kept as a
            // rejected duplicate.
            menu = ResourceMenu();
            break;
        case Block::helpTable:
            define(helpTables_, helpTableOrigins_, "help table", blockId, std::move(helpRows), blockOrigin);
            helpRows.clear();
            break;
        case Block::helpSubTable:
            define(helpSubTables_, helpSubTableOrigins_, "help sub-table", blockId, std::move(subRows),
                blockOrigin);
            subRows.clear();
            break;
        case Block::none:
            break;
        }
        block = Block::none;
        menuStack.clear();
    };

    Origin origin { std::string(sourceName), 0 };
    size_t start = 0;
    // Using <= also reads a last line that has no newline. Text ending in '\n' gives one extra
    // empty line, and empty text gives one empty line; both are skipped as blank.
    while (start <= text.size()) {
        size_t stop = text.find('\n', start);
        if (stop == std::string_view::npos) {
            stop = text.size();
        }
        std::string_view line = text.substr(start, stop - start);
        start = stop + 1;
        ++origin.line;

        std::string problem;
        std::optional<std::vector<Word>> parsed = splitWords(line, problem);
        if (!parsed) {
            error(origin, problem);
            continue;
        }
        const std::vector<Word>& words = *parsed;
        // text[0] is safe here, because a bare word is never empty. Only a bare word starting with
        // # makes a comment line.
        if (words.empty() || (!words[0].quoted && words[0].text[0] == '#')) {
            continue;
        }
        // A quoted first word gets an empty keyword, so it never matches a keyword; at the top
        // level it is reported as an unknown entry.
        const std::string& keyword = words[0].quoted ? std::string() : words[0].text;

        if (block == Block::none) {
            if (keyword == "string") {
                std::optional<unsigned long> id = words.size() == 3 ? parseId(words[1]) : std::nullopt;
                if (!id || !words[2].quoted) {
                    error(origin, "expected: string <id> \"<text>\"");
                    continue;
                }
                define(strings_, stringOrigins_, "string", *id, words[2].text, origin);
            } else if (keyword == "menu" || keyword == "helptable" || keyword == "helpsubtable") {
                std::optional<unsigned long> id = words.size() == 2 ? parseId(words[1]) : std::nullopt;
                if (!id) {
                    error(origin, "expected: " + keyword + " <id>");
                    continue;
                }
                blockId = *id;
                blockOrigin = origin;
                // The menu's own item list becomes the bottom of the stack; a submenu pushes its
                // list on top.
                if (keyword == "menu") {
                    block = Block::menu;
                    menuStack.push_back(&menu.items);
                } else {
                    block = keyword == "helptable" ? Block::helpTable : Block::helpSubTable;
                }
            } else {
                error(origin, "unknown entry \"" + words[0].text + "\"");
            }
            continue;
        }

        // Extra words after end are reported, but the line still closes. Inside a submenu it
        // closes only that submenu; the outermost end closes and stores the whole menu.
        if (keyword == "end") {
            if (words.size() != 1) {
                error(origin, "expected: end");
            }
            if (block == Block::menu && menuStack.size() > 1) {
                menuStack.pop_back();
            } else {
                closeBlock();
            }
            continue;
        }

        if (block == Block::menu) {
            std::vector<ResourceMenuItem>& items = *menuStack.back();
            if (keyword == "separator") {
                if (words.size() != 1) {
                    error(origin, "expected: separator");
                    continue;
                }
                ResourceMenuItem item;
                item.kind = ResourceMenuItem::separator;
                // A separator is stored disabled as well as marked by its kind.
                item.disabled = true;
                items.push_back(std::move(item));
                continue;
            }
            if (keyword != "item" && keyword != "submenu") {
                error(origin, "expected item, submenu, separator or end in menu " + std::to_string(blockId));
                continue;
            }
            // Short-circuiting keeps words[2] from being read on a short line: with fewer than
            // three words, id is nullopt and !id ends the test.
            std::optional<unsigned long> id = words.size() >= 3 ? parseId(words[1]) : std::nullopt;
            if (!id || !words[2].quoted) {
                error(origin, "expected: " + keyword + " <id> \"<text>\" [attributes]");
                continue;
            }
            ResourceMenuItem item;
            item.kind = keyword == "item" ? ResourceMenuItem::command : ResourceMenuItem::submenu;
            item.id = *id;
            item.text = words[2].text;
            // Each unknown attribute is reported, and the whole item is then dropped rather than
            // kept without it.
            bool good = true;
            for (size_t w = 3; w < words.size(); ++w) {
                const Word& attribute = words[w];
                if (!attribute.quoted && attribute.text == "syscommand") {
                    item.systemCommand = true;
                } else if (!attribute.quoted && attribute.text == "help") {
                    item.helpItem = true;
                } else if (!attribute.quoted && attribute.text == "disabled") {
                    item.disabled = true;
                } else {
                    error(origin, "unknown menu attribute \"" + attribute.text + "\"");
                    good = false;
                }
            }
            if (!good) {
                continue;
            }
            items.push_back(std::move(item));
            if (keyword == "submenu") {
                menuStack.push_back(&items.back().items);
            }
            continue;
        }

        if (block == Block::helpTable) {
            // A help table row is three ids in order: window, sub-table, extended help panel.
            std::optional<unsigned long> window = words.size() == 3 ? parseId(words[0]) : std::nullopt;
            std::optional<unsigned long> sub = words.size() == 3 ? parseId(words[1]) : std::nullopt;
            std::optional<unsigned long> panel = words.size() == 3 ? parseId(words[2]) : std::nullopt;
            if (!window || !sub || !panel) {
                error(origin, "expected: <window id> <sub-table id> <extended help panel> or end");
                continue;
            }
            helpRows.push_back({ *window, *sub, *panel });
            continue;
        }

        // Help sub-table row: "<id> <panel>" or "<first>..<last> <panel>".
        std::optional<unsigned long> panel = words.size() == 2 ? parseId(words[1]) : std::nullopt;
        std::optional<unsigned long> first;
        std::optional<unsigned long> last;
        if (panel) {
            size_t dots = words[0].text.find("..");
            if (dots == std::string::npos) {
                first = last = parseId(words[0]);
            } else {
                first = parseId(Word { words[0].text.substr(0, dots), false });
                last = parseId(Word { words[0].text.substr(dots + 2), false });
            }
        }
        if (!panel || !first || !last || *first > *last) {
            error(origin, "expected: <child id>[..<last id>] <panel> or end");
            continue;
        }
        for (unsigned long child = *first; child <= *last; ++child) {
            subRows.push_back({ child, *panel });
        }
    }

    // The error points at the line that opened the block, yet the rows read so far are still
    // stored.
    if (block != Block::none) {
        error(blockOrigin, "not closed with end before the end of the file");
        closeBlock();
    }
}

void ResourceLibrary::addPicture(std::map<unsigned long, QString>& map,
    std::map<unsigned long, Origin>& origins, const char* kind, unsigned long id, const QString& path)
{
    define(map, origins, kind, id, path, Origin { path.toStdString(), 0 });
}

void ResourceLibrary::addBitmap(unsigned long id, const QString& path)
{
    addPicture(bitmaps_, bitmapOrigins_, "bitmap", id, path);
}

void ResourceLibrary::addIcon(unsigned long id, const QString& path)
{
    addPicture(icons_, iconOrigins_, "icon", id, path);
}

// Source files are read in name order, so when two files define the same id, the one that sorts
// first wins. A missing bitmaps or icons folder yields no entries and no error. Two pictures with
// one id, such as 15034.png and 15034-close.png, keep the first by name and report the other.
ResourceLibrary ResourceLibrary::fromFolder(const QString& folder)
{
    ResourceLibrary library;
    QDir root(folder);
    const QStringList sources = root.entryList({ QStringLiteral("*.rc") }, QDir::Files, QDir::Name);
    for (const QString& name : sources) {
        QString path = root.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            library.error(Origin { path.toStdString(), 0 }, "cannot be read");
            continue;
        }
        QByteArray bytes = file.readAll();
        library.addSource(
            path.toStdString(), std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
    const std::pair<const char*, void (ResourceLibrary::*)(unsigned long, const QString&)> pictureFolders[]
        = {
              { "bitmaps", &ResourceLibrary::addBitmap },
              { "icons", &ResourceLibrary::addIcon },
          };
    for (const auto& [subfolder, add] : pictureFolders) {
        QDir pictures(root.filePath(QString::fromLatin1(subfolder)));
        const QStringList names = pictures.entryList(QDir::Files, QDir::Name);
        for (const QString& name : names) {
            QString path = pictures.filePath(name);
            std::optional<unsigned long> id = pictureId(name);
            if (!id) {
                library.error(Origin { path.toStdString(), 0 },
                    "a picture's name must be <id>.png or <id>-<words>.png");
                continue;
            }
            // canRead checks that Qt has a reader for the file's contents, so a broken file is
            // reported here rather than failing later in bitmap() or icon().
            if (!QImageReader(path).canRead()) {
                library.error(Origin { path.toStdString(), 0 }, "is not a picture that can be read");
                continue;
            }
            (library.*add)(*id, path);
        }
    }
    return library;
}

// The function-local static is built once, on first call, and C++ makes that one-time setup safe
// across threads. Errors met while loading stay inside the library.
const ResourceLibrary& ResourceLibrary::program()
{
    static const ResourceLibrary library = [] {
        initProgramResources();
        return fromFolder(QStringLiteral(":/kelvoran"));
    }();
    return library;
}

namespace {

// Returns a pointer into the map, or nullptr for an unknown id; the pointer stays valid for as
// long as the library exists, since nothing is added after loading.
template <typename Map> auto findIn(const Map& map, unsigned long id) -> decltype(&map.begin()->second)
{
    auto found = map.find(id);
    return found == map.end() ? nullptr : &found->second;
}

} // namespace

const std::string* ResourceLibrary::string(unsigned long id) const
{
    return findIn(strings_, id);
}

const ResourceMenu* ResourceLibrary::menu(unsigned long id) const
{
    return findIn(menus_, id);
}

const std::vector<ResourceHelpTableEntry>* ResourceLibrary::helpTable(unsigned long id) const
{
    return findIn(helpTables_, id);
}

const std::vector<ResourceHelpSubTableEntry>* ResourceLibrary::helpSubTable(unsigned long id) const
{
    return findIn(helpSubTables_, id);
}

// Gives an empty QString for an unknown id; iconPath behaves the same way.
QString ResourceLibrary::bitmapPath(unsigned long id) const
{
    const QString* path = findIn(bitmaps_, id);
    return path ? *path : QString();
}

QString ResourceLibrary::iconPath(unsigned long id) const
{
    const QString* path = findIn(icons_, id);
    return path ? *path : QString();
}

// Gives a null QImage both for an unknown id and for a file that fails to load; icon behaves the
// same way.
QImage ResourceLibrary::bitmap(unsigned long id) const
{
    QString path = bitmapPath(id);
    return path.isEmpty() ? QImage() : QImage(path);
}

QImage ResourceLibrary::icon(unsigned long id) const
{
    QString path = iconPath(id);
    return path.isEmpty() ? QImage() : QImage(path);
}

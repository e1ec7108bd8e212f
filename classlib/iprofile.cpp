/*
 * Reads and writes a profile file of "[application]" section lines and "key=value" lines. Every
 * call loads the whole file afresh into a Document and looks keys up in it. A write rebuilds the
 * text and replaces the file with a temporary file renamed over it, first removing temporaries
 * that interrupted writes left behind. Failures raise IAccessError carrying an errno or 0, plus
 * the raising function and line. Lines a write does not change go back byte for byte.
 */
#include "iprofile.hpp"

#include "iexception.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void raise(
    const std::string& text, unsigned long errorId, const char* function, unsigned long line)
{
    IAccessError error(text.c_str(), errorId);
    error.addLocation(IExceptionLocation(__FILE__, function, line));
    throw error;
}

// Expands at each raising site, so the location names that site's function and line; raise never
// returns.
#define KELVORAN_PROFILE_RAISE(text, id) raise((text), (id), __func__, __LINE__)

// A value as it may be shown in a message: control bytes as '?', long texts cut.
std::string shown(std::string_view value)
{
    // Example: a 50-byte name shows as its first 40 bytes followed by "...".
    constexpr size_t limit = 40;
    std::string out;
    for (size_t i = 0; i < value.size() && i < limit; ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    }
    if (value.size() > limit) {
        out += "...";
    }
    return out;
}

std::string inQuotes(std::string_view name)
{
    return "\"" + shown(name) + "\"";
}

// The profile file as lines, with the meaning of each line worked out on demand.
struct Document {
    // A missing file leaves exists false and no lines, which reads as a profile with no keys.
    bool exists = false;
    bool tooLarge = false;
    int readError = 0; // errno of a file that exists but cannot be read
    std::vector<std::string> lines;

    // A line as it is read: without the '\r' of a "\r\n" line end. Lines are kept
    // as they were in the file, so a line that is only read is written back
    // byte for byte.
    static std::string_view content(const std::string& line)
    {
        std::string_view view(line);
        if (!view.empty() && view.back() == '\r') {
            view.remove_suffix(1);
        }
        return view;
    }
    static bool isSection(std::string_view line)
    {
        // "[]" counts as a section with an empty name.
        return line.size() >= 2 && line.front() == '[' && line.back() == ']';
    }
    static std::string sectionName(std::string_view line)
    {
        return std::string(line.substr(1, line.size() - 2));
    }
    static bool isKey(std::string_view line)
    {
        // The '=' test comes first, so front() is never reached on an empty line.
        return line.find('=') != std::string_view::npos && line.front() != '[';
    }

    // Calls visit(index, application, key, value) for each key line, in order;
    // stops when visit returns true and gives that index.
    template <typename Visit> std::optional<size_t> forEachKey(Visit visit) const
    {
        std::optional<std::string> application;
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string_view line = content(lines[i]);
            if (isSection(line)) {
                application = sectionName(line);
                continue;
            }
            // Key lines before the first section header belong to no application and are skipped.
            if (!application || !isKey(line)) {
                continue;
            }
            // Only the first '=' splits, so "a=b=c" is key "a" with value "b=c"; blanks around
            // either part are kept.
            size_t equals = line.find('=');
            if (visit(i, *application, line.substr(0, equals), line.substr(equals + 1))) {
                return i;
            }
        }
        return std::nullopt;
    }

    std::optional<size_t> find(const std::string& key, const std::string& application) const
    {
        // The first matching line wins; a repeat of the key later, in the same section or in
        // another section of that name, is never seen.
        return forEachKey([&](size_t, const std::string& app, std::string_view k, std::string_view) {
            return app == application && k == key;
        });
    }

    std::string value(size_t index) const
    {
        std::string_view line = content(lines[index]);
        return std::string(line.substr(line.find('=') + 1));
    }
};

Document load(const std::string& path)
{
    Document document;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Any open failure other than a missing file is kept as a read error.
        if (errno != ENOENT) {
            document.exists = true;
            document.readError = errno;
        }
        return document;
    }
    document.exists = true;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            // An interrupted read is retried rather than taken as an error.
            if (errno == EINTR) {
                continue;
            }
            document.readError = errno;
            break;
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<size_t>(got));
        // Reading stops once past IProfile::maxFileSize, so an oversized file is never held whole.
        if (bytes.size() > IProfile::maxFileSize) {
            document.tooLarge = true;
            break;
        }
    }
    ::close(fd);
    // On failure the lines stay empty, so lookups find no key; only the writer checks these flags.
    if (document.readError != 0 || document.tooLarge) {
        return document;
    }
    size_t start = 0;
    // Splitting stops at the end of the bytes, so a final '\n' adds no empty line: "a\nb\n" gives
    // "a" and "b", and "a\n\nb" gives "a", "" and "b".
    while (start < bytes.size()) {
        size_t stop = bytes.find('\n', start);
        if (stop == std::string::npos) {
            stop = bytes.size();
        }
        document.lines.push_back(bytes.substr(start, stop - start));
        start = stop + 1;
    }
    return document;
}

// The temporary file a write of the profile at `path` makes beside it:
// "<profile>.<process id>.<attempt>.tmp".
std::string temporaryName(const std::string& path, pid_t process, int attempt)
{
    // Example: "/p/app.ini", process 42, attempt 0 gives "/p/app.ini.42.0.tmp".
    return path + "." + std::to_string(process) + "." + std::to_string(attempt) + ".tmp";
}

// The process id in a name made by temporaryName for the profile named
// `profile`, or 0 when the name is not one of them.
pid_t temporaryOf(std::string_view name, std::string_view profile)
{
    auto digits = [](std::string_view text) {
        // At most 10 digits keeps std::stoll within range.
        return !text.empty() && text.size() <= 10
            && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    constexpr std::string_view suffix = ".tmp";
    // Example for profile "app.ini": "app.ini.42.0.tmp" gives 42, while "app.ini.tmp",
    // "app.ini.42.tmp" and "app.ini.42.0.1.tmp" give 0.
    if (name.size() <= profile.size() + 1 + suffix.size() || name.substr(0, profile.size()) != profile
        || name[profile.size()] != '.' || name.substr(name.size() - suffix.size()) != suffix) {
        return 0;
    }
    const std::string_view middle
        = name.substr(profile.size() + 1, name.size() - profile.size() - 1 - suffix.size());
    const size_t dot = middle.find('.');
    if (dot == std::string_view::npos || !digits(middle.substr(0, dot)) || !digits(middle.substr(dot + 1))) {
        return 0;
    }
    const long long process = std::stoll(std::string(middle.substr(0, dot)));
    return process > 0 && process <= INT32_MAX ? static_cast<pid_t>(process) : 0;
}

// A write killed between creating its temporary file and renaming it leaves
// the file behind. Each write removes those of this profile whose process no
// longer runs, and those of this process (its writes are made one at a time,
// so none of them is in progress; a process id of an earlier run may come
// back). Temporary files of running processes and of other files stay.
void removeStaleTemporaries(const std::string& path)
{
    const std::filesystem::path profile(path);
    // A bare file name is looked for in the current directory.
    const std::filesystem::path folder = profile.has_parent_path() ? profile.parent_path() : ".";
    const std::string name = profile.filename().string();
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    // A directory that cannot be listed skips the cleanup, and the write goes on.
    if (error) {
        return;
    }
    std::vector<std::filesystem::path> stale;
    for (const auto& entry : entries) {
        const pid_t process = temporaryOf(entry.path().filename().string(), name);
        // kill with signal 0 only tests the process. ESRCH means none runs; EPERM means one runs
        // under another user, so its file stays.
        if (process != 0 && (process == ::getpid() || (::kill(process, 0) != 0 && errno == ESRCH))) {
            stale.push_back(entry.path());
        }
    }
    // Names are gathered first and removed afterwards, so the directory is not changed while it is
    // being iterated. A failed unlink is ignored.
    for (const std::filesystem::path& file : stale) {
        ::unlink(file.c_str());
    }
}

// Writes all of the text to a new file beside the profile, then renames it over
// the profile. Gives 0 or the errno of the failing step.
int replaceFile(const std::string& path, const std::string& text)
{
    // Serializes the writes within the process, which removeStaleTemporaries relies on when it
    // removes this process's own temporaries.
    static std::mutex oneAtATime;
    const std::lock_guard<std::mutex> hold(oneAtATime);
    removeStaleTemporaries(path);
    struct stat old { };
    // The old file's mode is noted so the replacement keeps its permission bits.
    bool hadFile = ::stat(path.c_str(), &old) == 0;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = temporaryName(path, ::getpid(), attempt);
        // O_EXCL never reuses an existing name. On EEXIST the next attempt number is tried, 102
        // names in all; any other error ends the write before anything is created.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt > 100)) {
            return errno;
        }
    }
    int failure = 0;
    size_t done = 0;
    while (done < text.size()) {
        // write may write less than asked, so the loop continues from where it stopped.
        ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            failure = errno;
            break;
        }
        done += static_cast<size_t>(wrote);
    }
    if (failure == 0 && hadFile && ::fchmod(fd, old.st_mode & 07777) != 0) {
        failure = errno;
    }
    // The contents are flushed to disk before the temporary takes the profile's name.
    if (failure == 0 && ::fsync(fd) != 0) {
        failure = errno;
    }
    if (::close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    // rename replaces the profile in one step, so readers see the old file or the new one, never a
    // partial one.
    if (failure == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        failure = errno;
    }
    // On any failure the profile is left as it was and the temporary is removed.
    if (failure != 0) {
        ::unlink(temporary.c_str());
    }
    return failure;
}

std::optional<long> parseInteger(std::string_view text)
{
    // Only spaces and tabs are trimmed, and a '+' sign is not accepted.
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    bool negative = !text.empty() && text.front() == '-';
    if (negative) {
        text.remove_prefix(1);
    }
    // At most 10 digits keeps the loop within long long. Examples: " -42\t" gives -42,
    // "2147483648" is out of range, and "-" or "" give nothing.
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (negative) {
        value = -value;
    }
    if (value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<long>(value);
}

} // namespace

IProfile::IProfile(const std::string& fileName)
{
    std::error_code ignored;
    // Resolving the name now keeps the same file if the working directory changes later; when
    // resolving fails, the name is used as given.
    std::filesystem::path absolute = std::filesystem::absolute(fileName, ignored);
    path_ = absolute.empty() ? fileName : absolute.string();
}

std::string IProfile::elementWithKey(const std::string& keyName, const std::string& applicationName) const
{
    // Nothing is cached: each lookup reads the file again, so it sees writes made since.
    Document document = load(path_);
    std::optional<size_t> line = document.find(keyName, applicationName);
    if (!line) {
        KELVORAN_PROFILE_RAISE("The profile " + path_ + " holds no key " + inQuotes(keyName) + " of "
                + inQuotes(applicationName) + ".",
            0);
    }
    return document.value(*line);
}

long IProfile::integerWithKey(const std::string& keyName, const std::string& applicationName) const
{
    std::string text = elementWithKey(keyName, applicationName);
    std::optional<long> value = parseInteger(text);
    if (!value) {
        KELVORAN_PROFILE_RAISE("The value " + inQuotes(text) + " of key " + inQuotes(keyName) + " of "
                + inQuotes(applicationName) + " in the profile " + path_ + " is not a number.",
            0);
    }
    return *value;
}

void IProfile::throwOutOfRange(const std::string& keyName, const std::string& applicationName)
{
    KELVORAN_PROFILE_RAISE("The number for key " + inQuotes(keyName) + " of " + inQuotes(applicationName)
            + " lies outside the range a profile integer holds.",
        0);
}

IProfile& IProfile::addOrReplaceInteger(
    const std::string& keyName, long element, const std::string& applicationName)
{
    return addOrReplaceElementWithKey(keyName, std::to_string(element), applicationName);
}

IProfile& IProfile::addOrReplaceElementWithKey(
    const std::string& keyName, const std::string& element, const std::string& applicationName)
{
    auto hasLineBreak
        = [](const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; };
    // An application name must be non-empty, one line and free of ']'. A key must be non-empty,
    // one line, free of '=' and must not start with '[', so it reads back as the same key. A value
    // may hold '=' but no line break.
    if (applicationName.empty() || hasLineBreak(applicationName)
        || applicationName.find(']') != std::string::npos) {
        KELVORAN_PROFILE_RAISE(
            "The application name " + inQuotes(applicationName) + " cannot be stored in a profile.", 0);
    }
    if (keyName.empty() || hasLineBreak(keyName) || keyName.find('=') != std::string::npos
        || keyName.front() == '[') {
        KELVORAN_PROFILE_RAISE("The key name " + inQuotes(keyName) + " cannot be stored in a profile.", 0);
    }
    if (hasLineBreak(element)) {
        KELVORAN_PROFILE_RAISE(
            "The value for key " + inQuotes(keyName) + " holds a line break, which a profile cannot store.",
            0);
    }

    // A missing file is no error here: the write creates it.
    Document document = load(path_);
    if (document.tooLarge) {
        KELVORAN_PROFILE_RAISE(
            "The profile " + path_ + " is larger than a profile can be and is left as it is.", EFBIG);
    }
    if (document.readError != 0) {
        KELVORAN_PROFILE_RAISE(
            "The profile " + path_ + " cannot be read: " + std::strerror(document.readError),
            static_cast<unsigned long>(document.readError));
    }

    std::string newLine = keyName + "=" + element;
    // The replaced line keeps its place but loses any '\r' it had.
    if (std::optional<size_t> line = document.find(keyName, applicationName)) {
        document.lines[*line] = newLine;
    } else {
        // Add the key after the last key line of the application's first section,
        // or append a new section.
        std::optional<size_t> header;
        std::optional<size_t> insertAt;
        // Example: with lines "[a]", "x=1", "", "[b]", key y for "a" goes in at index 2, before
        // the blank line. A section with no keys takes the new key right after its header.
        for (size_t i = 0; i < document.lines.size(); ++i) {
            std::string_view text = Document::content(document.lines[i]);
            if (Document::isSection(text)) {
                // Scanning stops at the next header after the first section of that name, so later
                // sections of the same name never receive new keys.
                if (header) {
                    break;
                }
                if (Document::sectionName(text) == applicationName) {
                    header = i;
                    insertAt = i + 1;
                }
            } else if (header && Document::isKey(text)) {
                insertAt = i + 1;
            }
        }
        if (insertAt) {
            document.lines.insert(document.lines.begin() + static_cast<std::ptrdiff_t>(*insertAt), newLine);
        } else {
            document.lines.push_back("[" + applicationName + "]");
            document.lines.push_back(newLine);
        }
    }

    // Every line gets a '\n', so the written file always ends with one.
    std::string text;
    for (const std::string& line : document.lines) {
        text += line;
        text += '\n';
    }
    if (int failure = replaceFile(path_, text)) {
        KELVORAN_PROFILE_RAISE("The profile " + path_ + " could not be written: " + std::strerror(failure),
            static_cast<unsigned long>(failure));
    }
    return *this;
}

unsigned long IProfile::numberOfApplications() const
{
    Document document = load(path_);
    // Only sections with at least one key line are counted, and a name used by several sections
    // counts once.
    std::set<std::string> applications;
    document.forEachKey([&](size_t, const std::string& application, std::string_view, std::string_view) {
        applications.insert(application);
        return false;
    });
    return static_cast<unsigned long>(applications.size());
}

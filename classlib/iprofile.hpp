// The profile: settings kept as text under an application name and a key name.
//
// FILE FORMAT (a readable INI file)
//
//   [Send Thread Parameters]        an application: the line is '[' name ']'
//   Send Thread Class=3             a key: everything before the first '=' is the
//   Send Thread Level=15            key name, everything after it the value
//   [Connections]
//   Hardware Instance=Synth port 1                    (trailing blanks kept)
//
// Names and values are kept exactly as written: case, inner, leading and trailing
// blanks included (an instance name is 32 characters, blank-padded). Integers are
// stored as decimal text. Lines end with "\n"; a "\r" before it is not part of
// the line's name or value ("\r\n" line ends are read as well).
//
// Reading an odd file: a line that is neither an application line nor a key line
// inside an application (no '=', text before the first application, binary
// bytes) is not read but kept as it stands when the file is written again, as is
// every line but the one a write replaces or adds. When
// an application or a key appears more than once, the first occurrence is the one
// read and the one replaced; an application's keys are looked for in all of its
// sections. An application counts only when it holds at least one key. A file
// larger than maxFileSize is not read: it holds no application, and writing to it
// raises, so nothing of it is lost.
//
// Every read goes to the file, so several profile objects on one file always see
// each other's writes. Every write reads the file, changes one line and replaces
// the file atomically (a temporary file beside it, then a rename): a crash leaves
// either the old or the new profile, never half of one.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

class IProfile {
public:
    static constexpr std::size_t maxFileSize = 1024 * 1024;

    // Opens the profile of that file name; a bare name lies in the current
    // directory. The path is fixed here, so a later change of directory does not
    // move the profile. A missing file is an empty profile; it is created by the
    // first write.
    explicit IProfile(const std::string& fileName);

    IProfile(const IProfile&) = delete;
    IProfile& operator=(const IProfile&) = delete;

    // The text stored under the key of the application. Raises IAccessError
    // when there is no such key.
    std::string elementWithKey(const std::string& keyName, const std::string& applicationName) const;

    // The integer stored under the key: decimal text, an optional '-' and 1 to 10
    // digits within the 32-bit range; blanks or tabs around it are allowed, nothing
    // else is. Raises IAccessError when the key is missing or its value is no such
    // number.
    long integerWithKey(const std::string& keyName, const std::string& applicationName) const;

    // Stores a text or an integer (as decimal text) under the key, adding the
    // application and the key when they are new. Raises IAccessError when the
    // names or the text cannot be stored in the file (an empty name, a line
    // break, an '=' in a key name, a ']' in an application name, a key name
    // beginning with '['), when an integer lies outside the 32-bit range, or
    // when the file cannot be written.
    IProfile& addOrReplaceElementWithKey(
        const std::string& keyName, const std::string& element, const std::string& applicationName);
    IProfile& addOrReplaceElementWithKey(
        const std::string& keyName, const char* element, const std::string& applicationName)
    {
        return addOrReplaceElementWithKey(keyName, std::string(element ? element : ""), applicationName);
    }
    // Any integer type (int, long, unsigned long, ...) picks this one.
    template <std::integral Integer>
    IProfile& addOrReplaceElementWithKey(
        const std::string& keyName, Integer element, const std::string& applicationName)
    {
        if (!std::in_range<std::int32_t>(element)) {
            throwOutOfRange(keyName, applicationName);
        }
        return addOrReplaceInteger(keyName, static_cast<long>(element), applicationName);
    }

    // The number of different applications holding at least one key; 0 for a
    // missing or empty profile (the program's first run).
    unsigned long numberOfApplications() const;

    const std::string& fileName() const { return path_; }

private:
    IProfile& addOrReplaceInteger(
        const std::string& keyName, long element, const std::string& applicationName);
    [[noreturn]] static void throwOutOfRange(const std::string& keyName, const std::string& applicationName);

    std::string path_;
};

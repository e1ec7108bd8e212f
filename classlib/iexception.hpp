// The class library's exception family.
//
// An exception carries a stack of text lines (the first is the one shown),
// an error id, a severity and the places it passed through (file, function,
// line). IAccessError is raised when a service the program relies on refuses
// a call; its error id is the service's return code.
#pragma once

#include <exception>
#include <string>
#include <vector>

class IExceptionLocation {
public:
    IExceptionLocation(const char* fileName = "", const char* functionName = "", unsigned long lineNumber = 0)
        : file_(fileName ? fileName : "")
        , function_(functionName ? functionName : "")
        , line_(lineNumber)
    {
    }

    const char* fileName() const { return file_.c_str(); }
    const char* functionName() const { return function_.c_str(); }
    unsigned long lineNumber() const { return line_; }

private:
    std::string file_;
    std::string function_;
    unsigned long line_;
};

class IException : public std::exception {
public:
    enum Severity { unrecoverable, recoverable };

    explicit IException(const char* errorText, unsigned long errorId = 0, Severity severity = unrecoverable);

    // Text lines, the first one added at index 0; text() with no index gives it.
    const char* text(unsigned long indexFromTop = 0) const;
    unsigned long textCount() const { return static_cast<unsigned long>(texts_.size()); }
    IException& setText(const char* errorText);
    IException& appendText(const char* errorText);

    unsigned long errorId() const { return errorId_; }
    IException& setErrorId(unsigned long errorId);

    Severity severity() const { return severity_; }
    IException& setSeverity(Severity severity);
    bool isRecoverable() const { return severity_ == recoverable; }

    IException& addLocation(const IExceptionLocation& location);
    unsigned long locationCount() const { return static_cast<unsigned long>(locations_.size()); }
    const IExceptionLocation* locationAtIndex(unsigned long index) const;

    virtual const char* name() const { return "IException"; }
    const char* what() const noexcept override;

private:
    std::vector<std::string> texts_;
    unsigned long errorId_;
    Severity severity_;
    std::vector<IExceptionLocation> locations_;
};

class IAccessError : public IException {
public:
    explicit IAccessError(const char* errorText, unsigned long errorId = 0, Severity severity = unrecoverable)
        : IException(errorText, errorId, severity)
    {
    }
    const char* name() const override { return "IAccessError"; }
};

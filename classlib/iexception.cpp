/*
 * Keeps the exception's text stack, error id, severity and location list. Each setter returns the
 * exception, so calls can be chained before it is thrown.
 */
#include "iexception.hpp"

IException::IException(const char* errorText, unsigned long errorId, Severity severity)
    : errorId_(errorId)
    , severity_(severity)
{
    // The constructor pushes one text, so texts_ is never empty, which setText and what() rely on
    // when they use front(). A null text is stored as an empty string.
    texts_.emplace_back(errorText ? errorText : "");
}

const char* IException::text(unsigned long indexFromTop) const
{
    // An index past the last line returns an empty string instead of throwing.
    if (indexFromTop >= texts_.size())
        return "";
    return texts_[indexFromTop].c_str();
}

IException& IException::setText(const char* errorText)
{
    texts_.front() = errorText ? errorText : "";
    return *this;
}

IException& IException::appendText(const char* errorText)
{
    texts_.emplace_back(errorText ? errorText : "");
    return *this;
}

IException& IException::setErrorId(unsigned long errorId)
{
    errorId_ = errorId;
    return *this;
}

IException& IException::setSeverity(Severity severity)
{
    severity_ = severity;
    return *this;
}

IException& IException::addLocation(const IExceptionLocation& location)
{
    locations_.push_back(location);
    return *this;
}

const IExceptionLocation* IException::locationAtIndex(unsigned long index) const
{
    // An index past the last location returns null.
    if (index >= locations_.size())
        return nullptr;
    return &locations_[index];
}

const char* IException::what() const noexcept
{
    return texts_.front().c_str();
}

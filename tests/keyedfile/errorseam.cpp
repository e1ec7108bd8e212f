/*
 * Stores each text passed to IFileIO::reportEngineError, a null as an empty text, in one
 * function-local list that reported reads and clearReported empties.
 */
#include "errorseam.hpp"

#include "ifileio.hpp"

namespace {

std::vector<std::string>& kept()
{
    static std::vector<std::string> texts;
    return texts;
}

} // namespace

void IFileIO::reportEngineError(const char* text)
{
    kept().emplace_back(text != nullptr ? text : "");
}

namespace errorseam {

const std::vector<std::string>& reported()
{
    return kept();
}

void clearReported()
{
    kept().clear();
}

} // namespace errorseam

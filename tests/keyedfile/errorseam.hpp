// The storage engine's error texts in this test program: kept, so that a test
// can read what the engine reported.
//
// The engine reports through IFileIO::reportEngineError. The program links
// the definition in keyedfile/engineerror.cpp, which shows nothing; this test
// program links the one in errorseam.cpp instead.
#pragma once

#include <string>
#include <vector>

namespace errorseam {

// The texts reported since the last clear, oldest first.
const std::vector<std::string>& reported();
void clearReported();

} // namespace errorseam

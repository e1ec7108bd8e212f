#include "ifileio.hpp"

// The program shows and stores none of the engine's error texts: the engine
// answers by status codes, and the windows say what a failure means.
void IFileIO::reportEngineError(const char*) { }

// The storage engine's writes in this test program: counted, and a process
// can be made to end right after any one of them, as a killed program would.
//
// The engine writes through writeToFile (keyedfile/filewrite.hpp); this test
// program links the definition in killseam.cpp instead of the program's.
#pragma once

namespace killseam {

// Writes of the engine made by this process so far.
long writes();
// From now on, end this process with SIGKILL right after the k-th write
// (counting from the next write as 1); 0 never ends it.
void killAfter(long k);

} // namespace killseam

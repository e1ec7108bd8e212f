// Return codes of the file, beep and system-information calls (0 is success).
// The semaphore calls keep their codes in dossem.hpp; a code is defined once.
#pragma once

#include "ostypes.hpp"

inline constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
inline constexpr APIRET ERROR_PATH_NOT_FOUND = 3;
inline constexpr APIRET ERROR_ACCESS_DENIED = 5;
inline constexpr APIRET ERROR_INVALID_DRIVE = 15;
inline constexpr APIRET ERROR_GEN_FAILURE = 31;
inline constexpr APIRET ERROR_SHARING_VIOLATION = 32;
inline constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
inline constexpr APIRET ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr APIRET ERROR_INVALID_FREQUENCY = 395;
// A null pointer or an item the call does not know gives 87, the code dossem.hpp
// names ERROR_INVALID_PARAMETER.

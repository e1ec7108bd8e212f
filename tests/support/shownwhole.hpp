// What a person sees of a window a test shows (or takes a picture of): every
// part whole, nothing overlapping, and the texts the test names among those
// shown.
#pragma once

#include "itestdriver.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

inline void expectShownWhole(const IWindow* window, const std::vector<std::string>& texts)
{
    EXPECT_THAT(ITestDriver::layoutFaults(window), testing::IsEmpty());
    EXPECT_THAT(ITestDriver::textsShown(window), testing::IsSupersetOf(texts));
}

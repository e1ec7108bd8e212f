// Tests that skip, run by the harness tests with and without CI=true.
#include "requirepeers.hpp"

#include <gtest/gtest.h>

namespace {

TEST(SkipProbe, SkipsOnItsOwn)
{
    GTEST_SKIP() << "skipped by the probe";
}

TEST(SkipProbe, NeedsMissingPeers)
{
    REQUIRE_PEERS("sh", "kelvoran-no-such-program", "/nonexistent/kelvoran.sf2");
    ADD_FAILURE() << "ran without its peers";
}

TEST(SkipProbe, HasItsPeers)
{
    REQUIRE_PEERS("sh", "/bin/sh");
}

} // namespace

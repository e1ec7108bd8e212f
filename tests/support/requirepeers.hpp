// What a test needs from outside the program, and what happens without it.
//
//     REQUIRE_PEERS("jackd", "fluidsynth", kSoundFont);
//
// at the start of a test body or of a fixture's SetUp names the programs
// (looked up on PATH) and files (an argument that starts with '/') the test
// cannot run without. When one is missing the test ends at once:
//
//   - in CI (CI=true in the environment) it FAILS, naming what is missing:
//     a machine that lost a package must not turn a green run into one where
//     the peer tests never ran;
//   - elsewhere it is skipped with the same message, so that a developer's
//     machine without the peers still runs the rest.
//
// Every test that meets a peer (a JACK server, FluidSynth, the soundfont,
// Xvfb, jack_midi_dump, xdotool ...) says so through this macro rather than
// with GTEST_SKIP of its own; its program links kelvoran_testpeers. Behind it,
// the shared test main fails any test that skips while CI=true, whatever the
// reason.
#pragma once

#include "peers.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include <unistd.h>

namespace kelvoran_test {

// True when the tests run in CI, where nothing may be skipped.
inline bool runningInCI()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// The peers of the list that are missing, as "a, b, c"; empty when all are there.
// An entry starting with '/' is a file that must be readable, any other a program.
inline std::string missingPeers(std::initializer_list<std::string> peers)
{
    std::string missing;
    for (const std::string& peer : peers) {
        const bool present = peer.starts_with("/") ? access(peer.c_str(), R_OK) == 0 : toolInstalled(peer);
        if (!present)
            missing += (missing.empty() ? "" : ", ") + peer;
    }
    return missing;
}

} // namespace kelvoran_test

#define REQUIRE_PEERS(...)                                                                                   \
    do {                                                                                                     \
        const std::string missingPeers_ = ::kelvoran_test::missingPeers({ __VA_ARGS__ });                    \
        if (!missingPeers_.empty()) {                                                                        \
            if (::kelvoran_test::runningInCI())                                                              \
                GTEST_FAIL() << "missing peers (CI=true, so the test fails instead of skipping): "           \
                             << missingPeers_ << "; install them with scripts/setup";                        \
            GTEST_SKIP() << "missing peers: " << missingPeers_;                                              \
        }                                                                                                    \
    } while (false)

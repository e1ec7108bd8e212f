// Instances and their counted links against a plain model, with seeded random
// creations, deletions, links made and removed, and ports that vanish and
// come back (a scripted port backend, no port system).
#include "scriptedports.hpp"
#include "servicefixture.hpp"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <tuple>

using namespace midiservice_test;

namespace {

class LinksModel : public ServiceTest {
protected:
    // Destroys the current service before building a new one over a fresh scripted backend, so a
    // call per seed starts with no ports, no instances and no links from the seed before.
    void SetUp() override
    {
        service_.reset();
        auto backend = std::make_unique<ScriptedPorts>();
        ports = backend.get();
        service_ = std::make_unique<midiservice::PortService>(std::move(backend));
    }
    // Points into the backend that the service owns; it stays valid only until the next SetUp
    // replaces the service.
    ScriptedPorts* ports = nullptr;
};

using Row = std::tuple<MINSTANCE, MINSTANCE, ULONG>; // source, target, link word

TEST_F(LinksModel, LinksFollowTheModel)
{
    for (unsigned seed : { 11u, 12u, 13u }) {
        SetUp();
        std::mt19937 random(seed);
        std::vector<ScriptedPort*> scripted;
        for (int i = 0; i < 3; ++i) {
            scripted.push_back(&ports->add("Port " + std::to_string(i)));
        }
        // The model: live instances (with the port behind each port instance)
        // and each link's count and word.
        std::map<MINSTANCE, ScriptedPort*> live;
        // Handles that were once live; pick hands them out now and then so each call is also
        // checked on an instance that no longer exists.
        std::vector<MINSTANCE> dead;
        // Keyed by source and target; first is how many adds are not yet undone by removes, second
        // is the link word.
        std::map<std::pair<MINSTANCE, MINSTANCE>, std::pair<int, ULONG>> links;
        // Syncs the model with the listing by port name. No port is enabled in this test, so a
        // vanished port is always closed and leaves the list: its handle reads 0, and its links
        // die with it. A port listed again gets a new entry.
        auto relist = [&] {
            for (ScriptedPort* port : scripted) {
                const MINSTANCE handle = findInstance(port->name());
                auto known
                    = std::find_if(live.begin(), live.end(), [&](const auto& e) { return e.second == port; });
                if (known != live.end() && handle != known->first) {
                    // A closed port that went away: its instance and links are gone.
                    ASSERT_EQ(handle, 0u) << "seed " << seed;
                    std::erase_if(links, [&](const auto& l) {
                        return l.first.first == known->first || l.first.second == known->first;
                    });
                    dead.push_back(known->first);
                    live.erase(known);
                } else if (known == live.end() && handle != 0) {
                    live[handle] = port;
                }
            }
        };
        relist();
        auto pick = [&]() -> MINSTANCE {
            if (!dead.empty() && random() % 8 == 0) {
                return dead[random() % dead.size()];
            }
            auto it = live.begin();
            std::advance(it, random() % live.size());
            return it->first;
        };
        int created = 0;
        for (int step = 0; step < 2000; ++step) {
            // With nothing live only creation can run. Otherwise 0–9 create, 10–14 delete, 15–54
            // add a link, 55–84 remove one, 85–91 toggle a port, 92–99 query links.
            const unsigned action = live.empty() ? 0 : random() % 100;
            if (action < 10) {
                const MINSTANCE handle = create(("app " + std::to_string(++created)).c_str());
                // A null port marks an app instance, which is the only kind that deletion accepts.
                live[handle] = nullptr;
            } else if (action < 15) {
                const MINSTANCE handle = pick();
                const bool isApp = live.count(handle) != 0 && live[handle] == nullptr;
                // A dead handle gives the invalid-instance error, a live port instance the
                // invalid-class error, and an app instance succeeds.
                const ULONG expected = !live.count(handle) ? kMidiErrInvalidInstance
                    : isApp                                ? kMidiOk
                                                           : kMidiErrInvalidClass;
                ASSERT_EQ(MIDIDeleteInstance(handle, 0), expected) << "seed " << seed << " step " << step;
                if (isApp) {
                    std::erase_if(links,
                        [&](const auto& l) { return l.first.first == handle || l.first.second == handle; });
                    live.erase(handle);
                    dead.push_back(handle);
                }
            } else if (action < 55) {
                const MINSTANCE from = pick();
                const MINSTANCE to = pick();
                const ULONG word = random() % 4;
                // If either end is dead the call must fail and the model stays unchanged.
                const bool known = live.count(from) && live.count(to);
                ASSERT_EQ(MIDIAddLink(from, to, word, 0), known ? kMidiOk : kMidiErrInvalidInstance)
                    << "seed " << seed << " step " << step;
                if (known) {
                    auto& link = links[{ from, to }];
                    // The word is kept from the add that took the count from zero. Adding with
                    // word 2 and then with 3 leaves word 2 and count 2.
                    link.second = link.first == 0 ? word : link.second;
                    ++link.first;
                }
            } else if (action < 85) {
                const MINSTANCE from = pick();
                const MINSTANCE to = pick();
                const auto found = links.find({ from, to });
                // Ends are checked before the link. A dead end never has a model link, since its
                // links were erased when it died.
                const ULONG expected = !(live.count(from) && live.count(to)) ? kMidiErrInvalidInstance
                    : found == links.end()                                   ? kMidiErrNoSuchLink
                                                                             : kMidiOk;
                ASSERT_EQ(MIDIRemoveLink(from, to, 0, 0), expected) << "seed " << seed << " step " << step;
                // One remove undoes one add; the link leaves the model only when its count reaches
                // zero.
                if (found != links.end() && --found->second.first == 0) {
                    links.erase(found);
                }
            } else if (action < 92) {
                ScriptedPort* port = scripted[random() % scripted.size()];
                if (port->gone()) {
                    port->comeBack();
                } else {
                    port->vanish();
                }
                relist();
            } else {
                const MINSTANCE handle = pick();
                // The rows are zero-filled with room for two more than the model expects, so
                // surplus links from the service show up in the comparison, and unused rows keep
                // source 0.
                std::vector<MidiLinkInfo> rows(links.size() + 2);
                const ULONG code
                    = MIDIQueryInstanceLinks(handle, rows.data(), static_cast<ULONG>(rows.size()), 0);
                if (!live.count(handle)) {
                    ASSERT_EQ(code, kMidiErrInvalidInstance);
                    continue;
                }
                ASSERT_EQ(code, kMidiOk);
                // Multisets make the check ignore row order but keep duplicates.
                std::multiset<Row> got;
                for (const MidiLinkInfo& row : rows) {
                    if (row.source != 0) {
                        got.insert({ row.source, row.target, row.linkWord });
                    }
                }
                std::multiset<Row> expected;
                // Every link with the queried handle at either end. A self-link counts once.
                for (const auto& [ends, link] : links) {
                    if (ends.first == handle || ends.second == handle) {
                        expected.insert({ ends.first, ends.second, link.second });
                    }
                }
                ASSERT_EQ(got, expected) << "seed " << seed << " step " << step;
            }
        }
    }
}

} // namespace

// Port mapping on a gateway: the preferred port, mappings of this host
// replaced, mappings of other hosts left alone, and only our own removed at
// the end.
#include "halvex/link/port_mapper.h"

#include <gtest/gtest.h>

#include <ostream>

#include <map>
#include <set>
#include <utility>

namespace {

using halvex::link::MappingProtocol;
using halvex::link::PortMapper;
using halvex::link::UpnpGateway;

// Runs PortMapper against a gateway held in memory and checks which port it picks and what it
// leaves behind. A table case fills the gateway with mappings and refusals, calls map() once,
// compares the port and both protocols' entries, then calls unmap_all() and checks that only other
// hosts' mappings remain. A separate test calls map() repeatedly on one mapper, since the mapper
// remembers what it owns between passes. Ports in the cases are offsets from the preferred port of
// this host.
constexpr uint32_t kUs = 0xC0A80A0A;     // 192.168.10.10 -> preferred port 22570
constexpr uint32_t kOther = 0xC0A80A0B;  // 192.168.10.11
// The low twelve bits of kUs are 0xA0A, which is 2570, so the port is 20000 + 2570 = 22570.
constexpr uint16_t kPreferred = 20000 + 0xA0A;

// Entries are keyed by external port and protocol, so TCP and UDP on one port are separate and can
// have different owners. The state is public so that tests can fill it without going through
// add_mapping() and its refusals.
class FakeGateway final : public UpnpGateway {
public:
    using Key = std::pair<uint16_t, MappingProtocol>;

    std::optional<uint32_t> external_address() override { return 0x0B070001; }
    std::optional<Mapping> mapping(uint16_t port, MappingProtocol p) override {
        const auto it = table.find({port, p});
        if (it == table.end()) return std::nullopt;
        return it->second;
    }
    // A key in refused fails whoever asks. Otherwise a client may overwrite its own entry but not
    // another's, and the internal port is set equal to the external one.
    bool add_mapping(uint16_t port, MappingProtocol p, uint32_t client) override {
        if (refused.count({port, p})) return false;
        const auto it = table.find({port, p});
        // A gateway refuses a mapping that another client holds.
        if (it != table.end() && it->second.internal_client != client) return false;
        table[{port, p}] = {client, port};
        ++adds;
        return true;
    }
    // The key is recorded even when no entry exists, so a test also sees an attempt that removed
    // nothing. The result is true only when an entry was erased.
    bool delete_mapping(uint16_t port, MappingProtocol p) override {
        deleted.insert({port, p});
        return table.erase({port, p}) == 1;
    }

    std::map<Key, Mapping> table;
    std::set<Key> refused;
    std::set<Key> deleted;
    int adds = 0;
};

// Covers both ends of the range: low bits 0xFFF give 20000 + 4095 = 24095, and an address whose
// low twelve bits are zero gives the base itself.
TEST(PortMapper, PreferredPortIsBasePlusLowTwelveBits) {
    EXPECT_EQ(PortMapper::preferred_port(kUs, 20000), kPreferred);
    EXPECT_EQ(PortMapper::preferred_port(0x0A000FFF, 20000), 20000 + 0xFFF);
    EXPECT_EQ(PortMapper::preferred_port(0x0A001000, 20000), 20000);
}

struct MapCase {
    const char* name;
    friend std::ostream& operator<<(std::ostream& o, const MapCase& c) { return o << c.name; }
    // Mappings on the gateway before: port offset from the preferred one,
    // protocol, owner, internal port offset.
    std::vector<std::tuple<int, MappingProtocol, uint32_t, int>> before;
    // Keys that the gateway will not add although they are free, as port offset and protocol.
    std::vector<std::pair<int, MappingProtocol>> refused;
    std::optional<int> mapped_offset;  // nothing: no port mapped
    bool others_kept;
};

class MapPort : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapPort, ChoosesAPortBothProtocolsCanHave) {
    const auto& c = GetParam();
    FakeGateway gw;
    std::vector<std::pair<FakeGateway::Key, UpnpGateway::Mapping>> others;
    for (const auto& [offset, p, owner, internal] : c.before) {
        const uint16_t port = static_cast<uint16_t>(kPreferred + offset);
        gw.table[{port, p}] = {owner, static_cast<uint16_t>(kPreferred + internal)};
        // Keeps a copy of the other host's entry, to compare with the table after mapping and
        // unmapping.
        if (owner != kUs) others.push_back({{port, p}, gw.table[{port, p}]});
    }
    for (const auto& [offset, p] : c.refused) {
        gw.refused.insert({static_cast<uint16_t>(kPreferred + offset), p});
    }
    PortMapper mapper;
    const auto port = mapper.map(gw, kUs, 20000);
    if (!c.mapped_offset) {
        EXPECT_FALSE(port);
        EXPECT_TRUE(mapper.owned().empty());
    } else {
        ASSERT_TRUE(port);
        EXPECT_EQ(*port, kPreferred + *c.mapped_offset);
        // A port is of use only when TCP and UDP both lead to this host on the same number, so a
        // success with one protocol missing fails here.
        for (MappingProtocol p : {MappingProtocol::kTcp, MappingProtocol::kUdp}) {
            const auto m = gw.mapping(*port, p);
            ASSERT_TRUE(m);
            EXPECT_EQ(m->internal_client, kUs);
            EXPECT_EQ(m->internal_port, *port);
        }
        EXPECT_EQ(mapper.owned().size(), 2u);
    }
    // Another host's mapping is never touched.
    for (const auto& [key, m] : others) {
        EXPECT_FALSE(gw.deleted.count(key)) << key.first;
        ASSERT_TRUE(gw.table.count(key));
        EXPECT_EQ(gw.table[key].internal_client, m.internal_client);
    }
    // What we added goes at the end, and nothing else.
    mapper.unmap_all(gw);
    // This also covers entries that were ours before map() ran, as in OursAgain: once taken over,
    // they are removed with the rest.
    for (const auto& [key, m] : gw.table)
        EXPECT_NE(m.internal_client, kUs) << key.first;
    EXPECT_EQ(gw.table.size(), others.size());
}

using P = MappingProtocol;
// In UdpRefusedUndoesTcp the port at offset 0 can have TCP but not UDP, so the mapper must move to
// offset 1 and leave no TCP entry at offset 0. EveryPortTaken blocks offsets 0 to 7 by TCP alone,
// after which the mapper gives up and returns nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapPort,
    ::testing::Values(
        MapCase{"FreePort", {}, {}, 0, true},
        MapCase{"OursAgain", {{0, P::kTcp, kUs, 0}, {0, P::kUdp, kUs, 0}}, {}, 0, true},
        MapCase{"OursToAnotherPortReplaced", {{0, P::kTcp, kUs, 5}}, {}, 0, true},
        MapCase{"OtherHostTcp", {{0, P::kTcp, kOther, 0}}, {}, 1, true},
        MapCase{"OtherHostUdpOnly", {{0, P::kUdp, kOther, 0}}, {}, 1, true},
        MapCase{"TwoPortsTaken", {{0, P::kTcp, kOther, 0}, {1, P::kUdp, kOther, 1}}, {}, 2, true},
        MapCase{"UdpRefusedUndoesTcp", {}, {{0, P::kUdp}}, 1, true},
        MapCase{"EveryPortTaken",
                {{0, P::kTcp, kOther, 0},
                 {1, P::kTcp, kOther, 1},
                 {2, P::kTcp, kOther, 2},
                 {3, P::kTcp, kOther, 3},
                 {4, P::kTcp, kOther, 4},
                 {5, P::kTcp, kOther, 5},
                 {6, P::kTcp, kOther, 6},
                 {7, P::kTcp, kOther, 7}},
                {},
                std::nullopt,
                true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortMapper, LaterPassesKeepThePortAndMoveOnlyWhenItIsTaken) {
    FakeGateway gw;
    PortMapper mapper;
    ASSERT_EQ(mapper.map(gw, kUs, 20000), kPreferred);
    ASSERT_EQ(mapper.map(gw, kUs, 20000), kPreferred);
    // Another host took our port meanwhile (the gateway lost our mapping).
    gw.table[{kPreferred, P::kTcp}] = {kOther, kPreferred};
    // With TCP now held by the other host and UDP gone, the mapper's own record of the port no
    // longer matches the gateway, and the next pass has to notice that.
    gw.table.erase({kPreferred, P::kUdp});
    ASSERT_EQ(mapper.map(gw, kUs, 20000), kPreferred + 1);
    const FakeGateway::Key taken{kPreferred, P::kTcp};
    EXPECT_EQ(gw.table[taken].internal_client, kOther);
    EXPECT_EQ(mapper.owned().size(), 2u);
    // Two entries are removed, TCP and UDP at the new port. The old port is no longer counted as
    // owned, so the other host's entry is the one that stays.
    EXPECT_EQ(mapper.unmap_all(gw), 2);
    EXPECT_EQ(gw.table.size(), 1u);
}

}  // namespace

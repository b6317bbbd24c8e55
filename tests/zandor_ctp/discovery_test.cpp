// LAN search in a namespace LAN: the client broadcasts from its namespace,
// simulated devices answer from theirs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/devtext/ctp_records.h"
#include "platform/base/net.h"
#include "tests/support/network_lab.h"
#include "tools/devsim/discovery_service.h"
#include "tools/netlab/lab.h"
#include "tools/netlab/netns.h"
#include "zandor/zandor_ctp.h"
#include "zandor/ctp/ctp_discovery.h"

namespace zandor {
namespace {

// Holds a LAN of one client and two device namespaces. A test calls Respond for each device that
// should answer, then Search from the client's side.
class CtpDiscovery : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_NETWORK_LAB();
        std::string error;
        netlab::LabOptions options;
        options.topology = netlab::Topology::kLan;
        options.devices = 2;
        lab_ = netlab::Lab::up(options, &error);
        ASSERT_TRUE(lab_) << error;
    }

    // Starts a responder in device `host` ("dev1", "dev2").
    void Respond(const std::string& host, const std::function<void(devsim::DeviceConfig&)>& f) {
        devsim::DeviceConfig config;
        config.discovery_bind = "0.0.0.0";
        // The address goes into the replies and is how the tests tell the devices apart. Any host
        // other than "dev1" gets the address of dev2.
        config.discovery_ip = lab_->value(host == "dev1" ? "DEV1_IP" : "DEV2_IP");
        config.ctp_port = 8001;
        f(config);
        auto service = std::make_unique<devsim::DiscoveryService>(config);
        std::string error;
        bool started = false;
        // Two results are checked: whether the call ran in the namespace, and below, whether the
        // service started there.
        ASSERT_TRUE(netlab::run_in_netns(
            lab_->netns(host), [&] { started = service->start(&error); }, &error))
            << error;
        ASSERT_TRUE(started) << error;
        // Kept in the order of the Respond calls, so responders_[0] is the first one started.
        responders_.push_back(std::move(service));
    }

    // A null serial searches for every device, otherwise for the named one. Finding nothing still
    // counts as success, as ok is expected to be true either way.
    std::vector<devtext::DiscoveryRecord> Search(const char* serial) {
        std::vector<devtext::DiscoveryRecord> found;
        bool ok = false;
        std::string error;
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
        EXPECT_TRUE(netlab::run_in_netns(
            lab_->netns("client"), [&] { ok = CtpDiscoverDevices(&found, serial); }, &error))
            << error;
        EXPECT_TRUE(ok);
        return found;
    }

    void TearDown() override {
        // The responders run inside the lab's namespaces, so they go before the lab does.
        responders_.clear();
        // TearDown also runs after a SetUp that stopped early, when there is no lab.
        if (lab_) lab_->down();
    }

    std::unique_ptr<netlab::Lab> lab_;
    std::vector<std::unique_ptr<devsim::DiscoveryService>> responders_;
};

// Address and serial number together identify a record, as one address may answer for several
// devices and two addresses may share a serial number. The result points into v and is valid only
// as long as v is.
const devtext::DiscoveryRecord* find(const std::vector<devtext::DiscoveryRecord>& v, const std::string& ip,
                            const std::string& sn) {
    for (const devtext::DiscoveryRecord& r : v) {
        if (ip == r.address && sn == r.serial) return &r;
    }
    return nullptr;
}

TEST_F(CtpDiscovery, RecordsAllKeysDuplicatesAndAddresses) {
    // dev1 answers twice per search; dev2 carries the same serial number and
    // a second simulated device.
    Respond("dev1", [](devsim::DeviceConfig& c) {
        c.serial = "SNA";
        c.discovery_duplicates = true;
    });
    Respond("dev2", [](devsim::DeviceConfig& c) {
        c.serial = "SNA";
        c.discovery_devices = 2;
    });
    const std::string ip1 = lab_->value("DEV1_IP"), ip2 = lab_->value("DEV2_IP");
    const std::vector<devtext::DiscoveryRecord> found = Search(nullptr);
    // dev1's two equal replies become one record, and dev2 adds SNA and SNA-1: 1 + 2 = 3. Merging
    // by serial number alone would give 2.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_TRUE(find(found, ip2, "SNA"));
    EXPECT_TRUE(find(found, ip2, "SNA-1"));
    const devtext::DiscoveryRecord* r = find(found, ip1, "SNA");
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->name, "devsim");
    EXPECT_STREQ(r->interface_name, "eth0");
    EXPECT_STREQ(r->netmask, "255.255.255.0");
    EXPECT_EQ(r->ctp_port, 8001) << "sent as 0x1F41";
    EXPECT_EQ(r->dhcp_enabled, 1);
    EXPECT_STREQ(r->first_dns, "10.0.0.53");
    EXPECT_STREQ(r->second_dns, "8.8.4.4");
    EXPECT_STREQ(r->ddns_user, "ddnsuser");
    EXPECT_STREQ(r->ddns_password, "ddnspass");
    EXPECT_STREQ(r->ddns_domain, "cam.example.net");
    EXPECT_STREQ(r->mac, "00:11:22:33:44:00");
    EXPECT_STREQ(r->gateway, "10.0.0.1");
    EXPECT_STREQ(r->version, "2.2.8");
    EXPECT_EQ(r->external_port, 8001) << "sent in decimal";
    EXPECT_STREQ(r->external_address, "203.0.113.7");
    // Both replies were sent, so the single dev1 record above comes from the client dropping one.
    // Checked before the next search makes dev1 answer again.
    EXPECT_EQ(responders_[0]->replies(), 2);

    // The export copies at most the caller's capacity.
    CtpSearchRecord records[2];
    // Capacity on the way in, number of records on the way out: three devices are there, two fit.
    int32_t count = 2;
    int32_t result = 0;
    std::string error;
    ASSERT_TRUE(netlab::run_in_netns(
        lab_->netns("client"), [&] { result = ZKH_EnumDevices(records, &count, ""); }, &error));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(count, 2);
    // A value the earlier call did not leave behind, so the check below shows that a refused
    // search does not touch it.
    count = 5;
    ASSERT_TRUE(netlab::run_in_netns(
        lab_->netns("client"), [&] { result = ZKH_EnumDevices(records, &count, "SN\r\nX"); },
        &error));
    EXPECT_EQ(result, 0) << "an unsafe serial number is refused";
    EXPECT_EQ(count, 5);
}

TEST_F(CtpDiscovery, HeloKeepsOnlyTheNamedDevice) {
    // Every simulated device of dev1 answers a HELO, named or not.
    Respond("dev1", [](devsim::DeviceConfig& c) {
        c.serial = "SNH";
        c.discovery_devices = 3;
        c.discovery_answer_all = true;
    });
    Respond("dev2", [](devsim::DeviceConfig& c) { c.serial = "SNOTHER"; });
    const std::vector<devtext::DiscoveryRecord> found = Search("SNH-1");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_STREQ(found[0].serial, "SNH-1");
    EXPECT_GE(responders_[0]->replies(), 3) << "the others answered too";
    // dev2 has another serial number and does not answer for all, so it stays silent.
    EXPECT_EQ(responders_[1]->replies(), 0);
}

TEST_F(CtpDiscovery, QuietPeriodEndsTheSearch) {
    // No responder runs yet, so this search has to end by itself.
    EXPECT_TRUE(Search(nullptr).empty()) << "a quiet network";
    Respond("dev1", [](devsim::DeviceConfig& c) {
        c.serial = "SNEARLY";
        c.discovery_delay_ms = 50;
    });
    // Answers long after the network has been quiet for 300 ms.
    Respond("dev2", [](devsim::DeviceConfig& c) {
        c.serial = "SNLATE";
        // Even if the wait starts afresh with the reply at 50 ms, it is over at about 350 ms, far
        // ahead of this one.
        c.discovery_delay_ms = 2000;
    });
    const std::vector<devtext::DiscoveryRecord> found = Search(nullptr);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_STREQ(found[0].serial, "SNEARLY");
}

}  // namespace
}  // namespace zandor

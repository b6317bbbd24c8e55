// The adapter address of the login request, in network namespaces: an
// interface with a known address, and a namespace with no adapter at all.
#include <gtest/gtest.h>

#include "corvane/account/account_requests.h"
#include "corvane/account/mac_address.h"
#include "tests/corvane_requests/request_fixture.h"
#include "tests/support/network_lab.h"

namespace {

using corvane::account::ExchangeStatus;

class MacAddressNetTest : public corvane_test::RequestTest {
protected:
    // Sends the login from inside `netns` to a peer that listens there and
    // returns the body that arrived.
    std::string login_body_in(const std::string& netns) {
        // Stays empty when an ASSERT below fails, since that leaves only the lambda; the callers'
        // ends_with checks then fail too.
        std::string body;
        std::string error;
        const bool ran = netlab::run_in_netns(
            netns,
            [&] {
                // Made inside the callback because a socket belongs to the network namespace it is
                // created in; the login sent from here could not reach a loopback peer made
                // outside.
                corvane_test::HttpPeer peer;
                ASSERT_TRUE(peer.ok()) << peer.error();
                corvane::app::g_requestUrl = peer.url();
                auto login = corvane::account::StartUserLoginReq();
                ASSERT_TRUE(
                    login->wait_for(corvane_test::kTestTimeoutMs + corvane_test::kWaitSlackMs));
                EXPECT_EQ(login->result().status, ExchangeStatus::kStored);
                ASSERT_EQ(peer.requests().size(), 1u);
                // Copied out before the peer is destroyed at the end of the lambda.
                body = peer.requests()[0].body;
            },
            &error);
        EXPECT_TRUE(ran) << error;
        return body;
    }
};

TEST_F(MacAddressNetTest, TheLoginCarriesTheInterfacesAddress) {
    REQUIRE_NETWORK_LAB();
    std::string error;
    auto lab = netlab::Lab::up(netlab::LabOptions::lan(1), &error);
    ASSERT_TRUE(lab) << error;
    const auto set =
        lab->run("client", {"ip", "link", "set", "dev", "eth0", "address", "02:00:00:00:00:01"});
    ASSERT_EQ(set.exit_code, 0) << set.output;

    std::string mac;
    ASSERT_TRUE(netlab::run_in_netns(lab->netns("client"), [&] {
        // The preset text would show up in mac if the call returned 0 without writing an address.
        char buffer[corvane::account::kMacAddressBufferBytes] = "unchanged";
        EXPECT_EQ(corvane::account::GetMacAddress(buffer), 0);
        mac = buffer;
    }));
    // The colons given to ip come back as dashes: 02:00:00:00:00:01 is read as 02-00-00-00-00-01.
    EXPECT_EQ(mac, "02-00-00-00-00-01");
    const std::string body = login_body_in(lab->netns("client"));
    EXPECT_TRUE(
        body.ends_with("<CpuID>11111</CpuID><MacAddress>02-00-00-00-00-01</MacAddress></SPPacket>"))
        << body;
}

TEST_F(MacAddressNetTest, WithoutAnAdapterTheLoginGoesWithTheFallback) {
    REQUIRE_NETWORK_LAB();
    const std::string netns = netlab::Lab::unique_prefix() + "-bare";
    ASSERT_EQ(netlab::run_command({"ip", "netns", "add", netns}, 10000).exit_code, 0);
    // Declared once the namespace exists, so its destructor deletes it however the case ends, also
    // when an ASSERT returns early.
    struct Remove {
        std::string name;
        ~Remove() { netlab::run_command({"ip", "netns", "del", name}, 10000); }
    } remove{netns};
    // A new namespace starts with its loopback down, and with no other interface the peer can be
    // reached only through it.
    ASSERT_EQ(netlab::run_command({"ip", "link", "set", "lo", "up"}, 10000, netns).exit_code, 0);

    int code = 0;
    std::string buffer_after;
    ASSERT_TRUE(netlab::run_in_netns(netns, [&] {
        char buffer[corvane::account::kMacAddressBufferBytes] = "unchanged";
        code = corvane::account::GetMacAddress(buffer);
        buffer_after = buffer;
    }));
    EXPECT_NE(code, 0);
    // A failed call leaves the buffer as the caller filled it.
    EXPECT_EQ(buffer_after, "unchanged");
    // The failure does not stop the login: the request still goes out, with zeros as the address.
    const std::string body = login_body_in(netns);
    EXPECT_TRUE(body.ends_with("<MacAddress>00-00-00-00-00-00</MacAddress></SPPacket>")) << body;
}

}  // namespace

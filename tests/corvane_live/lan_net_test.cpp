// The client's LAN search and LAN address command in network namespaces:
// devsim devices answer the search; a responder of the test plays the
// device (and a neighbour) for the address command.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "corvane/lan/lan_address.h"
#include "corvane/lan/lan_search.h"
#include "platform/base/net.h"
#include "tests/corvane_live/devsim_lab.h"
#include "tests/support/network_lab.h"
#include "tests/support/wait.h"

namespace {

namespace net = platform::net;
using corvane::lan::LanAddressOptions;
using corvane::lan::LanAddressRecord;
using corvane::lan::LanSearchDevices;
using corvane::lan::LanSearchOptions;
using Clock = std::chrono::steady_clock;

int64_t ms_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Each test calls up() first, because lab_ is null until then and the other helpers dereference
// it. Sockets and spawned programs are locals of the test body, so they are gone before the
// fixture destroys the lab.
class LanLab : public ::testing::Test {
protected:
    // A fatal assertion here returns only from up(), not from the test. Callers therefore wrap the
    // call in ASSERT_NO_FATAL_FAILURE, or they would go on with a null lab_.
    void up(int devices) {
        REQUIRE_NETWORK_LAB();
        std::string error;
        netlab::LabOptions options = netlab::LabOptions::lan(devices);
        options.prefix = netlab::Lab::unique_prefix() + "lv";
        lab_ = netlab::Lab::up(options, &error);
        ASSERT_TRUE(lab_) << error;
    }
    // A UDP socket made inside `host`'s namespace.
    net::Socket socket_in(const std::string& host, uint16_t port) {
        // A socket belongs to the network namespace its thread was in when it was created, and it
        // stays there. It can thus be made inside the host's namespace and then used from the
        // test's own threads.
        net::Socket s;
        EXPECT_TRUE(netlab::run_in_netns(lab_->netns(host), [&] {
            s = net::udp_socket();
            net::set_reuse(s, false);
            net::set_broadcast(s, true);
            // Address 0 binds to every local address, which a socket needs on Linux to receive
            // broadcasts as well as datagrams sent to the host itself. Port 0 lets the kernel
            // choose a free port.
            EXPECT_EQ(net::bind_to(s, {0, port}), 0);
        }));
        return s;
    }
    // Runs `fn` inside the client's namespace.
    void in_client(const std::function<void()>& fn) {
        ASSERT_TRUE(netlab::run_in_netns(lab_->netns("client"), fn));
    }
    // The lab's prefix is part of the name, so labs with different prefixes do not write to the
    // same log. Needs lab_, so call it after up().
    std::string log(const std::string& name) {
        return std::string(::testing::TempDir()) + "/" + lab_->prefix() + "-" + name + ".log";
    }

    std::unique_ptr<netlab::Lab> lab_;
};

// Every field is valid, so a test can spoil one and know that a refusal comes from that one. The
// values must agree with kExpectedCommand, which spells them out.
LanAddressRecord sample_record() {
    LanAddressRecord r{};
    std::snprintf(r.address, sizeof r.address, "192.168.1.50");
    std::snprintf(r.netmask, sizeof r.netmask, "255.255.255.0");
    std::snprintf(r.gateway, sizeof r.gateway, "192.168.1.1");
    std::snprintf(r.first_dns, sizeof r.first_dns, "8.8.8.8");
    std::snprintf(r.second_dns, sizeof r.second_dns, "0.0.0.0");
    r.dhcp = 0;
    return r;
}

constexpr const char* kExpectedCommand =
    "CMD * SN1 CTP/1.0\r\n -ip 192.168.1.50\r\n -netmask 255.255.255.0\r\n -gateway "
    "192.168.1.1\r\n -mdns 8.8.8.8\r\n -sdns 0.0.0.0\r\n -dhcp 0\r\nFrom 0.0.0.0\r\n\r\n";

// Who answers the address command, and how.
struct AddressCase {
    const char* name;
    const char* neighbour_reply;  // sent first by dev2 (nullptr: nothing)
    const char* device_reply;     // then by dev1 (nullptr: nothing)
    // What LanSetNetParams returns: 1 when a reply that counts accepts the change, 0 on a refusal
    // or when no such reply comes.
    int32_t expected;
};

// A reply counts if it comes from the device's address or names its serial, and one without a
// result line is an acceptance. In NeighbourRefusalIsIgnored, dev2's "result 5" names no serial
// and is passed over, so dev1's later "result 0" gives 1. With "-sn SN1" in it, dev2's reply alone
// is enough.
const AddressCase kAddressCases[] = {
    {"DeviceAccepts", nullptr, "RCMD CTP/1.0\r\nresult 0\r\n\r\n", 1},
    {"DeviceAcceptsWithoutResult", nullptr, "RCMD CTP/1.0\r\n-sn SN1\r\n\r\n", 1},
    {"DeviceRefuses", nullptr, "RCMD CTP/1.0\r\nresult 3\r\n\r\n", 0},
    {"Silence", nullptr, nullptr, 0},
    {"NeighbourIsIgnored", "RCMD CTP/1.0\r\nresult 0\r\n\r\n", nullptr, 0},
    {"NeighbourRefusalIsIgnored", "RCMD CTP/1.0\r\nresult 5\r\n\r\n",
     "RCMD CTP/1.0\r\nresult 0\r\n\r\n", 1},
    {"UnrelatedDatagramFirst", "REPLY CTP/1.0\r\n-sn OTHER\r\n\r\n",
     "RCMD CTP/1.0\r\nresult 0\r\n\r\n", 1},
    {"ReplyNamingTheSerialCountsFromElsewhere", "RCMD CTP/1.0\r\n-sn SN1\r\nresult 0\r\n\r\n",
     nullptr, 1},
    {"ReplyNamingAnotherSerialIsIgnored", "RCMD CTP/1.0\r\n-sn SN2\r\nresult 0\r\n\r\n", nullptr,
     0},
};

TEST_F(LanLab, TheAddressCommandIsBroadcastFrom8999AndOnlyTheDevicesAnswerCounts) {
    ASSERT_NO_FATAL_FAILURE(up(2));
    const uint32_t dev1 = lab_->address("DEV1_IP");
    for (const AddressCase& c : kAddressCases) {
        SCOPED_TRACE(c.name);
        // New sockets for each case, so a datagram left over from one case cannot be read in the
        // next. The previous pair is closed at the end of its round, which frees the device port
        // for this bind.
        net::Socket device = socket_in("dev1", corvane::lan::kLanDevicePort);
        net::Socket neighbour = socket_in("dev2", 0);
        ASSERT_TRUE(device && neighbour);
        std::string heard;
        net::Endpoint heard_from;
        // The socket is already bound, so a command sent before this thread runs waits in its
        // queue. The five-second limit lets the thread end, and the join below return, even if no
        // command comes.
        std::thread responder([&] {
            char buffer[600];
            if (net::poll_readable(device.fd(), 5000) <= 0) return;
            const ssize_t n = net::recv_from(device, buffer, sizeof buffer, &heard_from);
            if (n <= 0) return;
            heard.assign(buffer, static_cast<size_t>(n));
            if (c.neighbour_reply) {
                net::send_to(neighbour, c.neighbour_reply, std::strlen(c.neighbour_reply),
                             heard_from);
            }
            if (c.device_reply) {
                // After the neighbour's datagram has had time to arrive first.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                net::send_to(device, c.device_reply, std::strlen(c.device_reply), heard_from);
            }
        });
        // Neither of the two real results, so a call that never ran cannot pass for a refusal.
        int32_t result = -1;
        LanAddressOptions options;
        // The command itself goes to the broadcast address. This address is what tells dev1's
        // reply from dev2's.
        options.device_address = net::format_ipv4(dev1);
        options.broadcast = lab_->value("LAN_BROADCAST");
        in_client([&] { result = corvane::lan::LanSetNetParams(sample_record(), "SN1", options); });
        // The responder writes heard and heard_from without a lock, so they may be read only after
        // this join.
        responder.join();
        EXPECT_EQ(heard, kExpectedCommand);
        EXPECT_EQ(heard_from.port, corvane::lan::kLanCommandPort);
        EXPECT_EQ(heard_from.ip, lab_->address("CLIENT_IP"));
        EXPECT_EQ(result, c.expected);
    }
}

TEST_F(LanLab, AFieldThatIsNotAnAddressSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(up(1));
    net::Socket device = socket_in("dev1", corvane::lan::kLanDevicePort);
    LanAddressRecord bad = sample_record();
    // The line break would add a line of its own to the command, so the whole record is refused.
    std::snprintf(bad.gateway, sizeof bad.gateway, "1.1.1.1\r\n-x");
    int32_t result = -1;
    in_client([&] {
        result = corvane::lan::LanSetNetParams(bad, "SN1", {});
        // The serial stands between spaces in the command's first line, where a space inside it
        // would split it into two words.
        EXPECT_EQ(corvane::lan::LanSetNetParams(sample_record(), "SN 1", {}), 0);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(net::poll_readable(device.fd(), 200), 0) << "nothing was sent";
}

TEST_F(LanLab, TheSearchFindsEveryDeviceAndEndsAfterAQuietSecond) {
    ASSERT_NO_FATAL_FAILURE(up(2));
    // Two devices behind dev1 (each answering twice), one on dev2.
    auto a = lab_->spawn(
        "dev1",
        {live_test::bin("devsim"), "--no-ctp", "--discovery", "--discovery-ip",
         lab_->value("DEV1_IP"), "--serial", "LVA000000001", "--devices", "2", "--duplicates"},
        log("a"));
    auto b = lab_->spawn("dev2",
                         {live_test::bin("devsim"), "--no-ctp", "--discovery", "--discovery-ip",
                          lab_->value("DEV2_IP"), "--serial", "LVB000000001"},
                         log("b"));
    ASSERT_TRUE(a && b);
    // Both devices must be listening before the search starts, since one that came up late could
    // miss the request and make the count wrong.
    ASSERT_TRUE(live_test::wait_for_log(log("a"), "discovery port"));
    ASSERT_TRUE(live_test::wait_for_log(log("b"), "discovery port"));

    std::vector<CtpSearchRecord> all;
    std::vector<CtpSearchRecord> one;
    bool ran_all = false;
    bool ran_one = false;
    int64_t elapsed = 0;
    in_client([&] {
        const Clock::time_point start = Clock::now();
        // An empty serial asks for every device; the second search names one and must return that
        // one alone.
        ran_all = LanSearchDevices("", &all);
        elapsed = ms_since(start);
        ran_one = LanSearchDevices("LVB000000001", &one);
    });
    ASSERT_TRUE(ran_all);
    // A multiset keeps repeats, so a record listed twice would show as a count of 2 where a set
    // would hide it.
    std::multiset<std::string> serials;
    for (const CtpSearchRecord& r : all)
        serials.insert(r.serial);
    // Dev1's two devices answer twice and dev2's once: five replies, three records.
    EXPECT_EQ(all.size(), 3u) << "one record per device, duplicates dropped";
    EXPECT_EQ(serials.count("LVB000000001"), 1u);
    EXPECT_GE(elapsed, static_cast<int64_t>(corvane::lan::kLanQuietMs));
    // Ended by the quiet second, not by the search's limit.
    EXPECT_LT(elapsed, static_cast<int64_t>(corvane::lan::kLanSearchMaxMs));
    for (const CtpSearchRecord& r : all) {
        if (std::string(r.serial) == "LVB000000001") {
            EXPECT_STREQ(r.address, lab_->value("DEV2_IP").c_str());
            EXPECT_EQ(r.ctp_port, 8001);
        }
    }
    ASSERT_TRUE(ran_one);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_STREQ(one[0].serial, "LVB000000001");
}

TEST_F(LanLab, AChattyNetworkKeepsTheSearchGoingUntilItIsQuietButNotForever) {
    ASSERT_NO_FATAL_FAILURE(up(1));
    net::Socket chatter = socket_in("dev1", 0);
    // The replies go straight to the client's search port without waiting for a request, so the
    // test alone sets their timing.
    const net::Endpoint client{lab_->address("CLIENT_IP"), corvane::lan::kLanSearchPort};
    // A reply every 100 ms for 1.2 s, then silence. The quiet second is ten
    // times the gap, so a talker that a busy machine wakes late still keeps
    // the search going. The talker starts with the search, and notes when it
    // last sent.
    std::atomic<int64_t> last_sent_ns{0};
    std::thread talker;
    std::vector<CtpSearchRecord> found;
    Clock::time_point ended;
    LanSearchOptions options;
    in_client([&] {
        talker = std::thread([&] {
            for (int i = 0; i < 12; ++i) {
                const std::string reply = "REPLY CTP/1.0\r\n-sn CHAT" + std::to_string(i) +
                                          "\r\n-ip " + lab_->value("DEV1_IP") + "\r\n\r\n";
                // Noted before the send. Noted after it, the time could be later than the reply's
                // arrival, and the quiet spell measured below would come out too short.
                last_sent_ns = Clock::now().time_since_epoch().count();
                net::send_to(chatter, reply.data(), reply.size(), client);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        LanSearchDevices("", &found, options);
        ended = Clock::now();
    });
    // If the namespace could not be entered, the talker was never started, and joining it would
    // throw.
    if (talker.joinable()) talker.join();
    // The first replies may come before the search listens; the last must be
    // heard.
    EXPECT_GE(found.size(), 2u);
    // CHAT11 is the twelfth and last reply, sent at least 1.1 s after the first, which is longer
    // than the quiet second. Hearing it shows that replies in between restarted the wait.
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const CtpSearchRecord& r) {
        return std::string(r.serial) == "CHAT11";
    })) << "the search ended before the chatter did";
    // A quiet spell of its own length after the last reply ended it (less
    // the search clock's rounding).
    const Clock::time_point last_sent{Clock::duration(last_sent_ns.load())};
    EXPECT_GE(ended - last_sent, std::chrono::milliseconds(options.quiet_ms - 10));

    // A bounded search ends however chatty the network stays: the chatter
    // goes on until the search has returned, or for half a minute.
    constexpr int kEndlessReplies = 600;
    // Tells the chatter to stop once the search is back; chatter_ran_out is set only if all 600
    // replies went out first.
    std::atomic<bool> returned{false};
    std::atomic<bool> chatter_ran_out{false};
    std::thread endless([&] {
        int i = 0;
        for (; i < kEndlessReplies && !returned; ++i) {
            const std::string reply = "REPLY CTP/1.0\r\n-sn LOOP" + std::to_string(i) + "\r\n\r\n";
            net::send_to(chatter, reply.data(), reply.size(), client);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        chatter_ran_out = i == kEndlessReplies;
    });
    // At one reply every 50 ms, about sixteen fit into 800 ms. The limit of five records is
    // therefore reached well before the time limit, and since each reply has a new serial, none is
    // dropped as a duplicate.
    options.max_ms = 800;
    options.max_records = 5;
    in_client([&] { LanSearchDevices("", &found, options); });
    // Read before returned is set, so it tells whether the chatter was still going when the search
    // came back.
    const bool returned_first = !chatter_ran_out.load();
    returned = true;
    endless.join();
    EXPECT_EQ(found.size(), 5u);
    EXPECT_TRUE(returned_first) << "the search waited for the network to go quiet";
}

TEST_F(LanLab, TwoSearchesAtOnceRunOneAfterTheOtherAndBothFindTheDevice) {
    ASSERT_NO_FATAL_FAILURE(up(1));
    auto dev = lab_->spawn("dev1",
                           {live_test::bin("devsim"), "--no-ctp", "--discovery", "--discovery-ip",
                            lab_->value("DEV1_IP"), "--serial", "LVC000000001"},
                           log("c"));
    ASSERT_TRUE(dev);
    ASSERT_TRUE(live_test::wait_for_log(log("c"), "discovery port"));
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    LanSearchOptions options;
    // Called with true when a search begins and false when it ends, from both searching threads,
    // hence the atomics. Two searches overlapping would raise most to 2.
    options.observer = [&](bool on) {
        const int now = on ? ++running : --running;
        int seen = most.load();
        // Raises most to now unless it is already as high. A failed exchange reloads seen, so the
        // loop compares again with what the other thread stored.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
    };
    std::vector<CtpSearchRecord> first, second;
    in_client([&] {
        // A new thread starts in the network namespace of the thread that makes it, so this search
        // also runs as the client. It must be joined before the function returns, as it uses the
        // locals around it.
        std::thread other([&] { LanSearchDevices("", &second, options); });
        LanSearchDevices("", &first, options);
        other.join();
    });
    EXPECT_EQ(most.load(), 1);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_STREQ(first[0].serial, "LVC000000001");
    EXPECT_STREQ(second[0].serial, "LVC000000001");
}

}  // namespace

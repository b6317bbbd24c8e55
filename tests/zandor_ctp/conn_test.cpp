// A connection against the simulated device: login, attach, the command
// framings and faults, asynchronous connect.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/devtext/ctp_codes.h"
#include "platform/base/net.h"
#include "tests/zandor_ctp/ctp_fixture.h"
#include "zandor/common_names.h"

namespace zandor::testing {
namespace {

using CtpConnTest = CtpFixture;

// Takes one connection through its whole life: login with its two events in order, the device's
// data, a refused second connect, the disconnect, and what the calls give once it is idle again.
TEST_F(CtpConnTest, LoginReadsDeviceInformationAndClientId) {
    StartDevice();
    int32_t r = -1;
    CtpConnection* conn = Connect(0, "admin", "admin", &r);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(CTPGetConnStatus(conn), kConnConnected);
    EXPECT_EQ(recorder().codes(), (std::vector<int32_t>{kCtpEventConnecting, kCtpEventConnected}));
    CtpDeviceInfo info{};
    EXPECT_EQ(CTPGetDeviceInfo(conn, &info), 0);
    EXPECT_STREQ(info.name, "devsim");
    EXPECT_STREQ(info.serial, "DS0000000001");
    EXPECT_STREQ(info.software_version, "2.2.8");
    EXPECT_EQ(info.device_type, 12);
    EXPECT_EQ(info.hardware_flags, 1);
    EXPECT_EQ(info.video_channels, 1);
    char sid[20];
    // The result is the length of the client id without its terminator: "CLT" and eight digits
    // make 11.
    EXPECT_EQ(CTPGetSID(conn, sid, sizeof sid), 11);
    EXPECT_STREQ(sid, "CLT00000001");
    EXPECT_EQ(CTPConnect(conn, "127.0.0.1", device_->port(), "admin", "admin", 0), kCtpOtherError)
        << "a connected connection without the reconnect flag";
    EXPECT_EQ(CTPDisconnect(conn), 0);
    EXPECT_TRUE(recorder().wait_code(kCtpEventClosed));
    EXPECT_EQ(CTPGetConnStatus(conn), kConnIdle);
    // After the disconnect there is no client id to copy, so the call gives 0 and must leave the
    // caller's buffer as it was.
    char untouched[8] = "keep";
    EXPECT_EQ(CTPGetSID(conn, untouched, sizeof untouched), 0);
    EXPECT_STREQ(untouched, "keep");
    CTPDestroyConn(conn);
}

// The device's own status, 401, comes back as the result of the connect call, and the connection
// returns to idle with a refusal event in place of the connected one.
TEST_F(CtpConnTest, WrongPasswordIsRefused) {
    StartDevice();
    int32_t r = -1;
    CtpConnection* conn = Connect(0, "admin", "wrong", &r);
    EXPECT_EQ(r, 401);
    EXPECT_EQ(CTPGetConnStatus(conn), kConnIdle);
    EXPECT_EQ(recorder().codes(),
              (std::vector<int32_t>{kCtpEventConnecting, kCtpEventLoginRefused}));
    // Read before the second attempt, which is refused as well and would raise the count.
    EXPECT_EQ(device_->counters().logins_refused.load(), 1);
    // With the reconnect flag a refused login leaves the connection lost.
    EXPECT_EQ(CTPConnect(conn, "127.0.0.1", device_->port(), "admin", "wrong", 4), 401);
    EXPECT_EQ(CTPGetConnStatus(conn), kConnLost);
}

// Each call spoils one value and leaves the others valid, so a refusal can be laid to that value.
// A line end in the user name could add a line of its own to the login request, and a double quote
// could upset its quoting, so both are refused like the overlong values. No event and no session
// on the device show that the check comes before the connect.
TEST_F(CtpConnTest, OverlongOrUnsafeLoginValuesAreRefusedBeforeAnyTraffic) {
    StartDevice();
    InitLibrary();
    CtpConnection* conn = CTPCreateConn();
    const std::string long_host(120, 'h');
    const std::string long_user(32, 'u');
    const std::string long_password(20, 'p');
    const uint16_t port = device_->port();
    EXPECT_EQ(CTPConnect(conn, long_host.c_str(), port, "admin", "admin", 0), 1002);
    EXPECT_EQ(CTPConnect(conn, "127.0.0.1", port, long_user.c_str(), "admin", 0), 1002);
    EXPECT_EQ(CTPConnect(conn, "127.0.0.1", port, "admin", long_password.c_str(), 0), 1002);
    EXPECT_EQ(CTPConnect(conn, "127.0.0.1", port, "admin\r\n-x", "admin", 0), 1002);
    EXPECT_EQ(CTPConnect(conn, "127.0.0.1", port, "admin", "pa\"ss", 0), 1002);
    EXPECT_TRUE(recorder().codes().empty());
    EXPECT_EQ(device_->counters().sessions.load(), 0);
}

TEST_F(CtpConnTest, RefusedTcpConnectFiresConnectFailed) {
    StartDevice();
    // The port is taken from a device that is then stopped, so nothing listens there and the
    // connect is refused at once instead of running into a time-out.
    const uint16_t closed_port = device_->port();
    device_->stop();
    InitLibrary();
    CtpConnection* conn = CTPCreateConn();
    EXPECT_EQ(CTPConnect(conn, "127.0.0.1", closed_port, "admin", "admin", 0), kCtpHostDown);
    EXPECT_EQ(recorder().codes(),
              (std::vector<int32_t>{kCtpEventConnecting, kCtpEventConnectFailed}));
    EXPECT_EQ(CTPGetConnStatus(conn), kConnIdle);
}

// A device whose accept queue is full: the library's TCP connect stays in
// progress (its SYN is dropped) until the device takes the connection that
// filled the queue. Then it reads one request and refuses it.
class SlowAcceptDevice {
public:
    SlowAcceptDevice() {
        listener_ = platform::net::tcp_socket();
        EXPECT_EQ(platform::net::bind_to(listener_, {0x7F000001, 0}), 0);
        EXPECT_EQ(platform::net::listen_on(listener_, 0), 0);
        port_ = platform::net::local_endpoint(listener_)->port;
        filler_ = platform::net::tcp_socket();
        EXPECT_EQ(platform::net::connect_with_timeout(filler_, {0x7F000001, port_}, 2000), 0);
    }
    uint16_t port() const { return port_; }

    // Frees the queue, takes the library's connection and returns its first
    // request, answered with 401.
    std::string AcceptAndRefuse() {
        // Connections are accepted in the order they completed, so the first one is the filler.
        // Taking it makes room in the queue.
        platform::net::Socket queued = platform::net::accept_with_timeout(listener_, 2000, nullptr);
        queued.close();
        filler_.close();
        // The library's dropped SYN gets through only when TCP sends it again, on Linux usually
        // about 1, 3 and 7 seconds after the first try, so this wait is much longer than the one
        // before.
        platform::net::Socket conn = platform::net::accept_with_timeout(listener_, 8000, nullptr);
        if (!conn) return "(not connected)";
        std::string request;
        char buffer[512];
        // The request may arrive in pieces, and the blank line after its head is not its end. Only
        // a blank line that follows "-oemid" counts.
        const auto complete = [&] {
            const size_t oem = request.find("-oemid");
            return oem != std::string::npos && request.find("\r\n\r\n", oem) != std::string::npos;
        };
        while (!complete()) {
            // A silent or closed peer ends the reading early. What has come so far is still
            // answered and returned, so the test can show it when a check fails.
            if (platform::net::poll_readable(conn.fd(), 5000) <= 0) break;
            const ssize_t n = platform::net::recv_some(conn, buffer, sizeof buffer);
            if (n <= 0) break;
            request.append(buffer, static_cast<size_t>(n));
        }
        const std::string reply = "CTP/1.0 401 Unauthorized\r\n\r\n";
        platform::net::send_all(conn, reply.data(), reply.size(), 2000);
        return request;
    }

private:
    platform::net::Socket listener_;
    platform::net::Socket filler_;
    uint16_t port_ = 0;
};

// A second connect call on a connection that is still connecting is refused
// and changes nothing: the login in progress goes out as the first caller's.
TEST_F(CtpConnTest, ConnectWhileConnectingChangesNothing) {
    // refusal is what the second call returns. The asynchronous call gives 0 although it starts
    // nothing, so for that row only the request text and the first caller's result show that it
    // had no effect.
    struct Row {
        const char* label;
        bool async;
        int32_t refusal;
    };
    InitLibrary();
    for (const Row& row : {Row{"synchronous", false, kCtpBusy}, Row{"asynchronous", true, 0}}) {
        SCOPED_TRACE(row.label);
        SlowAcceptDevice device;
        CtpConnection* conn = CTPCreateConn();
        int32_t first = -1;
        // The first connect blocks until the device answers, so it runs on a thread of its own
        // while the test makes the second call.
        std::thread caller(
            [&] { first = CTPConnect(conn, "127.0.0.1", device.port(), "first", "one", 0); });
        // The second call tests something only once the first is under way, so the test waits for
        // that state instead of relying on timing.
        ASSERT_TRUE(wait_until([&] { return CTPGetConnStatus(conn) == kConnConnecting; }));
        const int32_t second =
            row.async ? CTPAsynConnect(conn, "127.0.0.1", device.port(), "second", "two", 0)
                      : CTPConnect(conn, "127.0.0.1", device.port(), "second", "two", 0);
        EXPECT_EQ(second, row.refusal);
        const std::string request = device.AcceptAndRefuse();
        // The other thread writes first without a lock, so it may be read only after the join. The
        // device has to answer before that, since the connect call ends with its reply.
        caller.join();
        EXPECT_EQ(first, 401);
        EXPECT_NE(request.find("-login first:one"), std::string::npos) << request;
        EXPECT_EQ(request.find("second"), std::string::npos) << request;
        EXPECT_EQ(CTPGetConnStatus(conn), kConnIdle);
        CTPDestroyConn(conn);
    }
}

// With an empty user name the password argument carries the client id to attach to. An unknown id
// is refused with 401, just like a wrong password, and leaves the connection idle.
TEST_F(CtpConnTest, AttachByClientIdSendsTheCookie) {
    StartDevice();
    int32_t r = -1;
    CtpConnection* conn = Connect(0, "", "ATTACH0001", &r);
    ASSERT_EQ(r, 0) << "the device accepts only a cookie with the attach id";
    EXPECT_EQ(device_->counters().attaches.load(), 1);
    EXPECT_EQ(CtpLookup(conn)->rights(), 3) << "rights come from the attach reply";
    CtpConnection* other = Connect(0, "", "UNKNOWN", &r);
    EXPECT_EQ(r, 401);
    EXPECT_EQ(CTPGetConnStatus(other), kConnIdle);
}

// line is a command name, with its parameters after the first space if it has any; code is the
// expected result. first_part is null where the callback's data is not checked.
struct CommandCase {
    const char* line;
    int32_t code;
    const char* first_part;  // start of what the callback is handed
};

// The first parameter is the set of faults the device is started with, the second the command to
// run under them.
class CtpCommands : public CtpFixture,
                    public ::testing::WithParamInterface<std::tuple<uint32_t, CommandCase>> {};

// The context is the test's vector. Each part is copied by its length, so the data needs no
// terminator.
int collect_parts(const char* data, int32_t length, void* context) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(data,
                                                                  static_cast<size_t>(length));
    return 1;
}

TEST_P(CtpCommands, CodesAndBodies) {
    const auto& [faults, c] = GetParam();
    StartDevice([&](devsim::DeviceConfig& d) { d.faults = faults; });
    // About 34 years, so that the clock driven by the ticker below never reaches a keepalive,
    // whose traffic would mix with the command under test.
    InitLibrary([](CtpManagerOptions& o) { o.keepalive_seconds = 1 << 30; });
    int32_t r = -1;
    CtpConnection* conn = Connect(0, "admin", "admin", &r);
    ASSERT_EQ(r, 0);
    // Kept short because "hush" has to wait it out.
    CtpLookup(conn)->set_timeout_ms(400);
    // Command time-outs run on the manager's clock: keep it moving.
    std::atomic<bool> done{false};
    std::thread ticker([&] {
        while (!done.load()) {
            clock_.advance(100);
            platform::sleep_ms(20);
        }
    });
    // Stops and joins the ticker however the scope is left; a thread destroyed while still
    // joinable would end the whole program. It is declared after done and ticker, so it is
    // destroyed before them.
    struct Stop {
        std::atomic<bool>& done;
        std::thread& ticker;
        ~Stop() {
            done = true;
            ticker.join();
        }
    } stop{done, ticker};
    std::vector<std::string> parts;
    // "echo -x 1" becomes the name "echo" and the body "-x 1" with a blank line after it, while
    // "busy" keeps its whole line as the name and sends an empty body.
    std::string name = c.line, body;
    if (const char* space = std::strchr(c.line, ' ')) {
        name.assign(c.line, space);
        body = std::string(space + 1) + "\r\n\r\n";
    }
    EXPECT_EQ(CTPCommandWithCallback(conn, name.c_str(), body.c_str(), &collect_parts, &parts),
              c.code);
    if (c.first_part) {
        // Blocks of a sized body arrive as they come (in pieces when the device
        // splits its writes); lines arrive whole.
        std::string all;
        for (const std::string& p : parts)
            all += p;
        EXPECT_EQ(all.substr(0, std::strlen(c.first_part)), c.first_part);
    }
    // The connection stays usable for the next command (except after a close).
    if (c.code != kCtpClosedByDevice) {
        std::string status;
        char value[16] = {};
        CtpKeyTable keys[] = {{"status", kCtpKeyChars, value, sizeof value, nullptr}};
        // Anything left over from the previous reply would be taken for the answer to this command
        // and spoil the status read from it.
        EXPECT_EQ(CTPQueryCmd(conn, "echo", "-list\r\n\r\n", keys, 1), 0);
        EXPECT_STREQ(value, "ok");
    }
}

// The expected codes come from different sources: 403 and 404 are the device's own statuses passed
// through, the "busy" row goes through CtpRetryAfterCode with 30, and the time-out and close codes
// are the library's own. The names must be commands the simulated device knows, except for
// "nosuchcommand".
const CommandCase kCommandCases[] = {
    {"echo -x 1", 0, "-status ok"},
    {"getlines", 0, "-line 1"},
    {"getchunks", 0, "-file a"},
    {"slowstart", 0, "-ready 1"},
    {"busy", CtpRetryAfterCode(30), nullptr},
    {"forbidden", 403, nullptr},
    {"nosuchcommand", 404, nullptr},
    {"huge", 1, nullptr},  // 6000 bytes announced, 9 sent: the body never completes
    {"hush", kCtpTimeout, nullptr},
    {"dropme", kCtpClosedByDevice, nullptr},
};

// Runs the ten commands twice, once with whole writes and once with split ones, so the same codes
// and bodies are expected however the reply is cut up on its way.
INSTANTIATE_TEST_SUITE_P(PlainAndSplit, CtpCommands,
                         ::testing::Combine(::testing::Values(devsim::kFaultNone,
                                                              devsim::kFaultSplitWrites),
                                            ::testing::ValuesIn(kCommandCases)));

TEST_F(CtpConnTest, ReplyBodyWithoutCallbackAndTheQuirks) {
    StartDevice();
    CtpConnection* conn = Connect();
    // Eight bytes hold seven characters and the terminator, so the device's "front door" is
    // expected back as "front d".
    char name[8];
    int32_t value = 0;
    CtpKeyTable keys[] = {{"name", kCtpKeyChars, name, sizeof name, nullptr},
                          {"value", kCtpKeyInt, &value, 0, nullptr}};
    EXPECT_EQ(CTPQueryCmd(conn, "echo", "", keys, 2), 0);
    EXPECT_STREQ(name, "front d");
    EXPECT_EQ(value, 0x1F);
    // A line-mode body cannot be taken without a callback.
    EXPECT_EQ(CTPQueryCmd(conn, "getlines", "", keys, 2), kCtpOverflow);
    // Command lines that would change the request are refused.
    EXPECT_EQ(CTPExecCmd(conn, "echo -a 1\r\n-b 2"), 1002);
    EXPECT_EQ(CTPExecCmd(conn, "echo -name \"open"), 1002);
    EXPECT_EQ(CTPQueryCmd(conn, "ec ho", "", keys, 2), 1002);
    // The same kind of value with its quote closed is accepted, space included, so quotes and
    // spaces are not refused as such.
    EXPECT_EQ(CTPExecCmd(conn, "echo -name \"front door\""), 0);
}

// Every key type, with and without a destination, through the export: the
// words the table's layout promises come back to the caller's table.
TEST_F(CtpConnTest, QueryFillsEveryWordOfTheCallersTable) {
    StartDevice();
    CtpConnection* conn = Connect();
    int32_t number = -1;
    char chars[8] = "x";
    std::string text;
    const char* pointer = nullptr;
    // Each type appears first with a destination and then without one. The last entry names a key
    // the reply does not carry, and its size of 7 is there to show that an unmatched entry keeps
    // its words.
    CtpKeyTable keys[] = {
        {"value", kCtpKeyInt, &number, 0, nullptr},
        {"value", kCtpKeyInt, nullptr, 0, nullptr},
        {"name", kCtpKeyChars, chars, sizeof chars, nullptr},
        {"name", kCtpKeyChars, nullptr, 0, nullptr},
        {"name", kCtpKeyString, &text, 0, nullptr},
        {"name", kCtpKeyString, nullptr, 0, nullptr},
        {"status", kCtpKeyPointer, &pointer, 0, nullptr},
        {"status", kCtpKeyPointer, nullptr, 0, nullptr},
        {"absent", kCtpKeyInt, nullptr, 7, nullptr},
    };
    // The parser matches a key once per line, so every entry but the first
    // of its key needs a table of its own.
    for (CtpKeyTable& key : keys) {
        SCOPED_TRACE(std::string(key.key) + " type " + std::to_string(key.type) +
                     (key.destination ? " with" : " without") + " destination");
        // Noted before the query, because the query may fill in an empty destination and the check
        // afterwards could no longer tell the two kinds apart.
        const bool had_destination = key.destination != nullptr;
        ASSERT_EQ(CTPQueryCmd(conn, "echo", "", &key, 1), 0);
        if (std::strcmp(key.key, "absent") == 0) {
            EXPECT_EQ(key.value, nullptr);
            EXPECT_EQ(key.destination, nullptr);
            EXPECT_EQ(key.size, 7);
            continue;
        }
        EXPECT_NE(key.value, nullptr);
        // Entries with a destination are checked after the loop, through the variables they point
        // to.
        if (had_destination) continue;
        // Without a destination the table itself carries the result: a number goes into the size
        // word, here 0x1F or 31, and for the other types the destination word receives the value's
        // position.
        if (key.type == kCtpKeyInt) {
            EXPECT_EQ(key.size, 0x1F) << "the value in the size word";
            EXPECT_EQ(key.destination, nullptr);
        } else {
            EXPECT_EQ(key.destination, key.value) << "the value's position in the destination";
        }
    }
    EXPECT_EQ(number, 0x1F);
    EXPECT_STREQ(chars, "front d");
    EXPECT_EQ(text, "front door");
    EXPECT_NE(pointer, nullptr);
}

TEST_F(CtpConnTest, DeviceClosingDuringACommandFiresEvent218) {
    StartDevice();
    CtpConnection* conn = Connect();
    EXPECT_EQ(CTPExecCmd(conn, "dropme"), kCtpClosedByDevice);
    // The event is waited for on its own, so the test does not depend on whether it comes before
    // or after the command returns.
    EXPECT_TRUE(recorder().wait_code(kCtpEventClosedByDevice));
}

// The fault silences commands but not the login, so the connection is made normally. Two commands
// then run from two threads, and the second may go out only when the first has timed out.
TEST_F(CtpConnTest, SilentDeviceTimesOutAndTheNextCommandWaits) {
    StartDevice([](devsim::DeviceConfig& d) { d.faults = devsim::kFaultSilence; });
    CtpConnection* conn = Connect();
    ASSERT_EQ(CTPGetConnStatus(conn), kConnConnected);
    CtpLookup(conn)->set_timeout_ms(200);
    // The command time-out runs on the manager's clock.
    std::atomic<int32_t> first{-1}, second{-1};
    std::thread a([&] { first = CTPExecCmd(conn, "echo"); });
    // The second command starts only after the device has the first, which fixes their order.
    ASSERT_TRUE(wait_until([&] { return device_->counters().commands.load() == 1; }));
    std::thread b([&] { second = CTPExecCmd(conn, "echo"); });
    // Two slots in use mean that the second command has been taken on by the library, so the
    // device's count of 1 shows it is waiting and not merely late.
    ASSERT_TRUE(wait_until([&] { return manager_->free_slot_count() == kCtpSlotCount - 2; }));
    EXPECT_EQ(device_->counters().commands.load(), 1) << "queued behind the first";
    // The caller's own send starts the reply's time once it returns, which on
    // a busy machine may come after the device has the request: the clock
    // goes on until the caller is told.
    ASSERT_TRUE(wait_until(
        [&] {
            // Each step of 250 is more than the time-out of 200 set above.
            clock_.advance(250);
            return first.load() != -1;
        },
        30000));
    a.join();
    EXPECT_EQ(first.load(), kCtpTimeout);
    // The clock must not move on for the second command before it has been sent, so the test first
    // waits until the device has seen it.
    ASSERT_TRUE(wait_until([&] { return device_->counters().commands.load() == 2; }));
    clock_.advance(250);
    b.join();
    EXPECT_EQ(second.load(), kCtpTimeout);
}

TEST_F(CtpConnTest, AsynchronousConnectReportsByEvents) {
    StartDevice();
    InitLibrary();
    CtpConnection* conn = CTPCreateConn();
    // 0 says only that the attempt was started. Its outcome comes through the events, the status
    // and CTPGetAsynErrorCode.
    EXPECT_EQ(CTPAsynConnect(conn, "127.0.0.1", device_->port(), "admin", "admin", 0), 0);
    ASSERT_TRUE(recorder().wait_code(kCtpEventConnected));
    // The status is waited for separately, as the event may be recorded before the status has
    // changed.
    EXPECT_TRUE(wait_until([&] { return CTPGetConnStatus(conn) == kConnConnected; }));
    EXPECT_EQ(CTPGetAsynErrorCode(conn), 0);
    CtpDeviceInfo info{};
    CTPGetDeviceInfo(conn, &info);
    EXPECT_STREQ(info.model, "SIM-1");

    CtpConnection* refused = CTPCreateConn();
    // Even with a wrong password the call itself gives 0, and the 401 is found only in the error
    // code afterwards. The first connection caused no refusal event, so the one awaited here
    // belongs to this attempt.
    EXPECT_EQ(CTPAsynConnect(refused, "127.0.0.1", device_->port(), "admin", "bad", 0), 0);
    ASSERT_TRUE(recorder().wait_code(kCtpEventLoginRefused));
    EXPECT_TRUE(wait_until([&] { return CTPGetConnStatus(refused) == kConnIdle; }));
    EXPECT_EQ(CTPGetAsynErrorCode(refused), 401);
}

TEST_F(CtpConnTest, DestroyingAnUnknownHandleDoesNothing) {
    StartDevice();
    CtpConnection* conn = Connect();
    // This address was never handed out as a handle, and reading through it would most likely
    // crash, so the library has to look a handle up before it uses it.
    CTPDestroyConn(reinterpret_cast<CtpConnection*>(0x1000));
    CTPDestroyConn(nullptr);
    // The live connection must not be touched by the two calls before.
    EXPECT_EQ(CTPGetConnStatus(conn), kConnConnected);
    CTPDestroyConn(conn);
    EXPECT_EQ(CTPGetConnStatus(conn), 0) << "a destroyed handle reads as idle";
    // The call gives back the value it was passed even for a destroyed handle, so its result does
    // not tell whether anything was stored.
    EXPECT_EQ(CTPSetUserData(conn, 7), 7u);
}

TEST_F(CtpConnTest, UserDataRoundTrip) {
    StartDevice();
    CtpConnection* conn = Connect();
    // The value needs all 32 bits, so storing it in fewer would show in the value read back.
    EXPECT_EQ(CTPSetUserData(conn, 0xDEADBEEF), 0xDEADBEEFu);
    EXPECT_EQ(CTPGetUserData(conn), 0xDEADBEEFu);
}

}  // namespace
}  // namespace zandor::testing

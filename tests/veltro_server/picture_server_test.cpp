// The picture server on loopback: what it serves, what it refuses without a
// byte, and that a client that never reads cannot hold up its stop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/net.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/strict.h"
#include "tests/veltro_ctp/private_network.h"
#include "veltro/server/picture_server.h"

namespace veltro {
namespace {

constexpr uint32_t kClientWaitMs = 10000;

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

class PictureServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = dir_ / "snap";
        std::filesystem::create_directory(folder_);
        PictureServerOptions options;
        options.folder = folder_;
        options.port = 0;
        ASSERT_TRUE(server_.Start(options));
        ASSERT_NE(server_.port(), 0);
    }

    platform::net::Socket Connect() {
        platform::net::Socket s = platform::net::tcp_socket();
        EXPECT_EQ(platform::net::connect_with_timeout(s, {platform::net::kLoopback, server_.port()},
                                                      kClientWaitMs),
                  0);
        return s;
    }

    // Connects and sends `request`.
    platform::net::Socket Ask(const std::string& request) {
        platform::net::Socket s = Connect();
        EXPECT_EQ(platform::net::send_all(s, request.data(), request.size(), kClientWaitMs),
                  static_cast<ssize_t>(request.size()));
        return s;
    }

    // Sends `request` and reads until the server closes.
    std::string Exchange(const std::string& request) { return ReadToClose(Ask(request)); }

    // What the server sends until it closes.
    std::string ReadToClose(const platform::net::Socket& s) {
        std::string reply;
        char buffer[4096];
        for (;;) {
            if (platform::net::poll_readable(s.fd(), kClientWaitMs) <= 0) {
                ADD_FAILURE() << "the server kept the connection open";
                break;
            }
            const ssize_t n = ::recv(s.fd(), buffer, sizeof buffer, 0);
            if (n <= 0) break;
            reply.append(buffer, static_cast<size_t>(n));
        }
        return reply;
    }

    test_support::TempDir dir_;
    std::filesystem::path folder_;
    PictureServer server_;
};

TEST_F(PictureServerTest, ServesTheSnapshotWhoseHashIsWrittenAsSlash) {
    const auto bytes = pattern(4500);
    test_support::write_file(folder_ / "a#b.jpg", bytes);
    const std::string reply = Exchange("GET /a/b.jpg HTTP/1.0\r\n\r\n");
    const std::string header =
        "HTTP/1.1 200 OK\r\nContent-Length: 4500\r\nContent-Type: image/jpeg\r\n\r\n";
    ASSERT_EQ(reply.size(), header.size() + bytes.size());
    EXPECT_EQ(reply.substr(0, header.size()), header);
    EXPECT_EQ(reply.substr(header.size()), std::string(bytes.begin(), bytes.end()));
}

TEST_F(PictureServerTest, CurlGetsIdenticalBytes) {
    test_support::write_file(folder_ / "a#b.jpg", pattern(4500));
    const std::string out = (dir_ / "got.jpg").string();
    const std::string url = "http://127.0.0.1:" + std::to_string(server_.port()) + "/a/b.jpg";
    const auto fetched = test_support::run_program(
        {"curl", "--http1.0", "--silent", "--fail", "--max-time", "10", "-o", out, url});
    ASSERT_EQ(fetched.status, 0) << test_support::program_log("curl");
    const auto compared = test_support::run_program({"cmp", out, (folder_ / "a#b.jpg").string()});
    EXPECT_EQ(compared.status, 0);
}

TEST_F(PictureServerTest, RefusedRequestsGetNoBytesAndAClose) {
    test_support::write_file(folder_ / "a#b.jpg", pattern(100));
    test_support::write_text(dir_ / "y", "outside");
    test_support::write_text(folder_ / "x", "inside");
    std::filesystem::create_symlink(dir_ / "y", folder_ / "link.jpg");
    const std::vector<std::string> requests = {
        "GET /a/b.jpg FOO/1.0\r\n\r\n",
        "GET /x/../y HTTP/1.0\r\n\r\n",
        "GET /a\\b HTTP/1.0\r\n\r\n",
        "GET /c:x HTTP/1.0\r\n\r\n",
        std::string("GET /a\0b.jpg HTTP/1.0\r\n\r\n", 25),
        "GET /missing.jpg HTTP/1.0\r\n\r\n",
        "GET /link.jpg HTTP/1.0\r\n\r\n",
        "GET /a/b.jpg\r\n\r\n",
        "garbage without an end of line",
    };
    for (const std::string& request : requests)
        EXPECT_EQ(Exchange(request), "") << request;
}

TEST_F(PictureServerTest, ClientThatSendsNothingIsClosed) {
    platform::net::Socket s = Connect();
    ASSERT_GT(platform::net::poll_readable(s.fd(), kClientWaitMs), 0);
    char byte;
    EXPECT_EQ(::recv(s.fd(), &byte, 1, 0), 0);
}

// A client with a small receive buffer that has asked for /big.jpg, a file
// of `bytes` made in `folder`: the server's sends soon wait for it.
platform::net::Socket AskForABigFile(const std::filesystem::path& folder, uint64_t bytes,
                                     uint16_t port) {
    const auto big = folder / "big.jpg";
    test_support::write_text(big, "");
    std::filesystem::resize_file(big, bytes);
    platform::net::Socket s = platform::net::tcp_socket();
    const int small = 4096;
    ::setsockopt(s.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    EXPECT_EQ(
        platform::net::connect_with_timeout(s, {platform::net::kLoopback, port}, kClientWaitMs), 0);
    const std::string request = "GET /big.jpg HTTP/1.0\r\n\r\n";
    EXPECT_GT(platform::net::send_all(s, request.data(), request.size(), kClientWaitMs), 0);
    return s;
}

TEST_F(PictureServerTest, ClientThatNeverReadsDoesNotHoldUpTheStop) {
    // Far more than the socket buffers hold, so the server blocks in a send.
    platform::net::Socket s = AskForABigFile(folder_, 64u * 1024u * 1024u, server_.port());
    // The reply has begun: the server is in its sends now.
    ASSERT_GT(platform::net::poll_readable(s.fd(), kClientWaitMs), 0);
    auto stopped = std::async(std::launch::async, [this] { server_.Stop(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    stopped.wait();
    EXPECT_FALSE(server_.running());
}

TEST_F(PictureServerTest, AFifoIsRefusedAndTheNextRequestIsServed) {
    const auto fifo = folder_ / "fifo.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto bytes = pattern(3000);
    test_support::write_file(folder_ / "real.jpg", bytes);
    // Connected in this order, the two are served in this order.
    platform::net::Socket first = Ask("GET /fifo.jpg HTTP/1.0\r\n\r\n");
    platform::net::Socket second = Ask("GET /real.jpg HTTP/1.0\r\n\r\n");
    const bool served = platform::net::poll_readable(second.fd(), 5000) > 0;
    // Whatever happened, a writer lets a server stuck in the FIFO's open go.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    EXPECT_TRUE(served);
    // The FIFO gets no reply: nothing is waited on.
    EXPECT_EQ(ReadToClose(first), "");
    const std::string reply = ReadToClose(second);
    ASSERT_GE(reply.size(), bytes.size());
    EXPECT_EQ(reply.substr(reply.size() - bytes.size()), std::string(bytes.begin(), bytes.end()));
}

// Refused or accepted: whether a connection to `ip` reaches `port`.
bool reaches(uint32_t ip, uint16_t port) {
    platform::net::Socket s = platform::net::tcp_socket();
    return platform::net::connect_with_timeout(s, {ip, port}, kClientWaitMs) == 0;
}

TEST(PictureServerLanTest, OnlyTheSettingOpensTheServerToTheLan) {
    constexpr uint32_t kLanAddress = 0x0A4D0001;  // 10.77.0.1, this namespace's "LAN"
    std::string why;
    TEST_SUPPORT_REQUIRE(veltro_test::AddLocalAddress(kLanAddress, &why), why);
    PictureServerOptions options;
    options.folder = std::filesystem::temp_directory_path();
    options.port = 0;
    PictureServer local;
    ASSERT_TRUE(local.Start(options));
    EXPECT_TRUE(reaches(platform::net::kLoopback, local.port()));
    EXPECT_FALSE(reaches(kLanAddress, local.port()));
    local.Stop();

    options.open_to_lan = true;
    PictureServer lan;
    ASSERT_TRUE(lan.Start(options));
    EXPECT_TRUE(reaches(kLanAddress, lan.port()));
}

TEST(PictureServerDeadlineTest, ASlowReaderLosesItsConnectionAtTheReplyDeadline) {
    test_support::TempDir dir;
    test_support::write_file(dir / "small.jpg", pattern(100));
    PictureServerOptions options;
    options.folder = dir.path();
    options.port = 0;
    // Each part of the reply is taken long before the send time-out; only
    // the total deadline can end the slow client's turn.
    options.send_timeout_ms = 60000;
    options.reply_deadline_ms = 300;
    PictureServer server;
    ASSERT_TRUE(server.Start(options));
    platform::net::Socket slow = AskForABigFile(dir.path(), 16u * 1024u * 1024u, server.port());
    // The slow client takes a byte now and then; a second client asks too.
    std::atomic<bool> stop_reading{false};
    std::thread reader([&] {
        char byte;
        for (int i = 0; i < 400 && !stop_reading; ++i) {
            if (platform::net::poll_readable(slow.fd(), 50) > 0 &&
                ::recv(slow.fd(), &byte, 1, 0) <= 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    platform::net::Socket other = platform::net::tcp_socket();
    ASSERT_EQ(platform::net::connect_with_timeout(other, {platform::net::kLoopback, server.port()},
                                                  kClientWaitMs),
              0);
    const std::string second = "GET /small.jpg HTTP/1.0\r\n\r\n";
    ASSERT_GT(platform::net::send_all(other, second.data(), second.size(), kClientWaitMs), 0);
    // Served while the slow reader would still need hours for its reply.
    const bool answered = platform::net::poll_readable(other.fd(), 5000) > 0;
    stop_reading = true;
    reader.join();
    EXPECT_TRUE(answered);
}

TEST(PictureServerPortTest, PortInUseStartsNothing) {
    PictureServer first;
    PictureServerOptions options;
    options.folder = std::filesystem::temp_directory_path();
    options.port = 0;
    ASSERT_TRUE(first.Start(options));
    PictureServer second;
    options.port = first.port();
    EXPECT_FALSE(second.Start(options));
    EXPECT_FALSE(second.running());
}

}  // namespace
}  // namespace veltro

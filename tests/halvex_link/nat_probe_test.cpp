// NAT probing: what the probe answers say about the client's NAT, and one
// probe exchange against a probe server on loopback.
#include "halvex/link/nat_probe.h"

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <thread>

#include "platform/base/byte_order.h"
#include "tools/rendezvous/device_protocol.h"

namespace {

using halvex::link::classify_nat;
using halvex::link::NatProbeReport;
using halvex::wire::NatProbeAnswer;
namespace nat = halvex::wire::nat_type;
namespace net = platform::net;

constexpr uint32_t kOwn = 0x0A000005;     // 10.0.0.5
constexpr uint32_t kPublic = 0x0B070001;  // 11.7.0.1

// Builds an answer whose last two fields are the same in every case, so cases differ only in the
// mapped address and port.
NatProbeAnswer probe_answer(uint32_t ip, uint16_t port) {
    return {ip, port, 0x0B07000B, 3480};
}

// The fields are filled by position, so their order must match the lists in the suite below. The
// stream operator makes gtest print a failing case by its name instead of its raw bytes.
struct ClassifyCase {
    const char* name;
    friend std::ostream& operator<<(std::ostream& o, const ClassifyCase& c) { return o << c.name; }
    std::optional<NatProbeAnswer> first;
    std::optional<NatProbeAnswer> second;
    uint8_t type;
    bool preserved;
    uint16_t step;
};

class ClassifyNat : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyNat, FromTheAnswers) {
    const auto& c = GetParam();
    // 40000 plays the local port and kOwn the client's only own address, so a case means "port
    // kept" when its first answer carries 40000.
    const NatProbeReport r = classify_nat(c.first, c.second, 40000, {kOwn});
    EXPECT_EQ(r.nat_type, c.type);
    EXPECT_EQ(r.port_preserved, c.preserved);
    EXPECT_EQ(r.port_step, c.step);
    // Whether the probe counts as answered depends on the first answer alone; a missing second one
    // does not change it.
    EXPECT_EQ(r.answered, c.first.has_value());
}

// The step is the second mapped port minus the first in 16 bits: 51000 then 51002 gives 2, while
// 51002 then 51000 gives -2, which wraps to 65534. With no second answer there is no step to
// measure, and the type stays kBehindNat. An answer that shows the client's own address is kOpen,
// and preserved stays false there even though the port is also 40000.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClassifyNat,
    ::testing::Values(ClassifyCase{"NoAnswer", std::nullopt, std::nullopt, nat::kUnknown, false, 0},
                      ClassifyCase{"OwnAddress", probe_answer(kOwn, 40000), std::nullopt,
                                   nat::kOpen, false, 0},
                      ClassifyCase{"PortKept", probe_answer(kPublic, 40000),
                                   probe_answer(kPublic, 40000), nat::kBehindNat, true, 0},
                      ClassifyCase{"PortMovedOnce", probe_answer(kPublic, 51000),
                                   probe_answer(kPublic, 51000), nat::kBehindNat, false, 0},
                      ClassifyCase{"NoSecondAnswer", probe_answer(kPublic, 40000), std::nullopt,
                                   nat::kBehindNat, true, 0},
                      ClassifyCase{"StepUp", probe_answer(kPublic, 51000),
                                   probe_answer(kPublic, 51002), nat::kPortChanging, false, 2},
                      ClassifyCase{"StepDownWraps", probe_answer(kPublic, 51002),
                                   probe_answer(kPublic, 51000), nat::kPortChanging, false, 65534}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty confirmed_step stands for a second probe that brought no report; stored is the step
// expected in the finished word.
struct WordCase {
    const char* name;
    friend std::ostream& operator<<(std::ostream& o, const WordCase& c) { return o << c.name; }
    uint16_t step;
    std::optional<uint16_t> confirmed_step;
    uint8_t stored;
};

class NatWord : public ::testing::TestWithParam<WordCase> {};

TEST_P(NatWord, KeepsAStepOnlyWhenTwoProbesAgree) {
    const auto& c = GetParam();
    NatProbeReport first;
    first.answered = true;
    first.nat_type = nat::kPortChanging;
    first.port_step = c.step;
    std::optional<NatProbeReport> confirm;
    if (c.confirmed_step) {
        // The confirming report is a copy of the first, so the two can disagree in nothing but the
        // step.
        confirm = first;
        confirm->port_step = *c.confirmed_step;
    }
    const auto w = halvex::link::nat_word_from(first, confirm);
    EXPECT_EQ(w.nat_type, nat::kPortChanging);
    EXPECT_EQ(w.port_step, c.stored);
    // Only steps 1 to 7 are worth a second probe. A step of 9 asks for none, and is stored as 0
    // even when a second report agrees with it.
    EXPECT_EQ(halvex::link::needs_step_confirmation(first), c.step > 0 && c.step < 8);
}

INSTANTIATE_TEST_SUITE_P(Cases, NatWord,
                         ::testing::Values(WordCase{"Agree", 3, 3, 3}, WordCase{"Differ", 3, 4, 0},
                                           WordCase{"SecondSilent", 3, std::nullopt, 0},
                                           WordCase{"TooLarge", 9, 9, 0},
                                           WordCase{"Largest", 7, 7, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

// A NAT that does not change ports needs no confirming report: the preserved flag passes through
// and the step stays 0.
TEST(NatWord, OtherTypesKeepTheirFlagsAndNoStep) {
    NatProbeReport r;
    r.answered = true;
    r.nat_type = nat::kBehindNat;
    r.port_preserved = true;
    const auto w = halvex::link::nat_word_from(r, std::nullopt);
    EXPECT_EQ(w.nat_type, nat::kBehindNat);
    EXPECT_TRUE(w.port_preserved);
    EXPECT_EQ(w.port_step, 0);
    // The word carries the NAT bits only: bits 18-28.
    EXPECT_EQ(w.encode() & ~0x1FFC0000u, 0u);
}

// A probe server on loopback that answers each probe as told.
class FakeProbeServer {
public:
    // Every mode counts the probe first. kMalformed then sends the answer one byte short, kSilent
    // sends nothing, and kFromElsewhere sends the proper bytes from a second socket, so only the
    // sender's port is wrong.
    enum class Mode { kAnswer, kMalformed, kSilent, kFromElsewhere };

    // The thread starts last, once both sockets are bound, because run() uses them at once. Port 0
    // lets the system pick free ports, which endpoint() reads back.
    explicit FakeProbeServer(Mode mode) : mode_(mode) {
        socket_ = net::udp_socket();
        net::bind_to(socket_, {net::kLoopback, 0});
        other_ = net::udp_socket();
        net::bind_to(other_, {net::kLoopback, 0});
        thread_ = std::thread([this] { run(); });
    }
    ~FakeProbeServer() {
        // The flag must be set before the join, or run() would never leave its loop; the join in
        // turn keeps the sockets alive until the thread is done with them.
        stop_ = true;
        thread_.join();
    }
    net::Endpoint endpoint() const { return *net::local_endpoint(socket_); }
    int probes() const { return probes_.load(); }

private:
    void run() {
        while (!stop_) {
            // The short poll bounds how long the destructor waits: with no traffic, stop_ is
            // looked at again after 20 ms.
            if (net::poll_readable(socket_.fd(), 20) != 1) continue;
            uint8_t buf[64];
            net::Endpoint from;
            // Datagrams under 20 bytes are dropped uncounted.
            if (net::recv_from(socket_, buf, sizeof buf, &from) < 20) continue;
            ++probes_;
            // The answer tells the sender its own address as seen here: the IP in bytes 0-3 and
            // the port in bytes 4-5, both big-endian, with the rest zero.
            uint8_t payload[16] = {};
            platform::store_be32(payload, from.ip);
            platform::store_be16(payload + 4, from.port);
            auto packet = rendezvous::encode_response(1, 0, payload);
            if (mode_ == Mode::kMalformed) packet.pop_back();
            if (mode_ == Mode::kSilent) continue;
            const net::Socket& out = mode_ == Mode::kFromElsewhere ? other_ : socket_;
            net::send_to(out, packet.data(), packet.size(), from);
        }
    }

    Mode mode_;
    net::Socket socket_, other_;
    std::atomic<bool> stop_{false};
    std::atomic<int> probes_{0};
    std::thread thread_;
};

struct ExchangeCase {
    const char* name;
    friend std::ostream& operator<<(std::ostream& o, const ExchangeCase& c) { return o << c.name; }
    FakeProbeServer::Mode mode;
    int result;
    int probes;
};

class ProbeExchange : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(ProbeExchange, AgainstAServerOnLoopback) {
    const auto& c = GetParam();
    FakeProbeServer server(c.mode);
    net::Socket s = net::udp_socket();
    ASSERT_EQ(net::bind_to(s, {net::kLoopback, 0}), 0);
    halvex::link::LinkTimings t;
    // The shorter wait keeps the cases that never get a valid answer quick.
    t.nat_probe_wait_ms = 100;
    const auto r = halvex::link::exchange_probe(s, server.endpoint(), t);
    EXPECT_EQ(r.result, c.result);
    if (c.result == 0) {
        // No NAT sits between the two loopback sockets, so the mapped endpoint must be the client
        // socket's own.
        EXPECT_EQ(r.answer.mapped_ip, net::kLoopback);
        EXPECT_EQ(r.answer.mapped_port, net::local_endpoint(s)->port);
    }
    EXPECT_EQ(server.probes(), c.probes);
}

// The probe count tells the two kinds of failure apart: a malformed answer ends the exchange after
// one probe, while silence, or an answer from a port that was not asked, leads to three probes and
// then kProbeNoAnswer.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeExchange,
    ::testing::Values(ExchangeCase{"Answered", FakeProbeServer::Mode::kAnswer, 0, 1},
                      ExchangeCase{"Malformed", FakeProbeServer::Mode::kMalformed,
                                   halvex::link::kProbeBadAnswer, 1},
                      ExchangeCase{"SilentThreeAttempts", FakeProbeServer::Mode::kSilent,
                                   halvex::link::kProbeNoAnswer, 3},
                      ExchangeCase{"AnswerFromAnotherSender", FakeProbeServer::Mode::kFromElsewhere,
                                   halvex::link::kProbeNoAnswer, 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

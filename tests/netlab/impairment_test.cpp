// The relay's impairment core on virtual time: counts, bounds and order.
#include "tools/netlab/impairment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace netlab {
namespace {

// Runs an ImpairedPath on a clock the tests advance by hand, so loss, copies, reordering, delay
// and rate limits are checked without sleeping and without sockets. Several tests go through
// drive(), which offers numbered packets one per millisecond, collects what falls due and returns
// it as Delivery records to be compared with the path's own counters. The rate, queue and hold
// tests push and pop by themselves, because they need a burst at one instant or an exact time.
// Seeds are fixed, so a run can be repeated, and random counts are held to a band around their
// expected mean.
struct Delivery {
    uint64_t tag;
    uint64_t sent_ms;
    uint64_t delivered_ms;
};

// Pushes `count` datagrams (tag = sequence number), one per millisecond, and
// drains the path on a millisecond clock until it is empty.
std::vector<Delivery> drive(ImpairedPath& path, int count, size_t size = 100) {
    std::vector<Delivery> out;
    std::vector<Packet> due;
    uint64_t now = 1000;
    // The loop goes on after the last push until delayed and held packets have left too. Pushing
    // before popping lets a packet without delay leave in the millisecond it came in.
    for (int i = 0; i < count || !path.empty(); ++i, ++now) {
        if (i < count) path.push(Packet{static_cast<uint64_t>(i), std::vector<uint8_t>(size)}, now);
        due.clear();
        path.pop_due(now, due);
        // The send time is rebuilt from the tag, as packet i goes in at 1000 + i: tag 7 was sent
        // at 1007. This holds only while the loop moves i and now together.
        for (auto& p : due)
            out.push_back({p.tag, 1000 + p.tag, now});
    }
    return out;
}

// Within `sigmas` standard deviations of a binomial(n, p) mean.
void expect_binomial(uint64_t observed, double n, double p, const char* what) {
    const double mean = n * p;
    const double sd = std::sqrt(n * p * (1 - p));
    // For n = 5000 and p = 0.1 the mean is 500 and the deviation about 21.2, so roughly 128 either
    // way passes. The extra 1 keeps the band open when p is 0 and the deviation vanishes.
    EXPECT_NEAR(static_cast<double>(observed), mean, 6 * sd + 1) << what;
}

struct StatCase {
    const char* name;
    double loss, duplicate, reorder;
};

// GoogleTest finds this by argument lookup and prints the name in failures instead of the raw
// bytes of the struct.
void PrintTo(const StatCase& c, std::ostream* os) {
    *os << c.name;
}

class ImpairmentStats : public ::testing::TestWithParam<StatCase> {};

TEST_P(ImpairmentStats, CountersFollowTheProbabilitiesAndTheOutputAgrees) {
    const StatCase& c = GetParam();
    Impairment imp;
    imp.loss = c.loss;
    imp.duplicate = c.duplicate;
    imp.reorder = c.reorder;
    ImpairedPath path(imp, 42, PathMode::kDatagrams);
    const int n = 5000;
    auto out = drive(path, n);
    const PathCounters& k = path.counters();

    EXPECT_EQ(k.received, static_cast<uint64_t>(n));
    EXPECT_EQ(k.overflow, 0u);
    expect_binomial(k.dropped, n, c.loss, "dropped");
    // Copies and holds are rated against the datagrams that survived the loss, not against all
    // that were offered.
    const double accepted = n - static_cast<double>(k.dropped);
    expect_binomial(k.duplicated, accepted, c.duplicate, "duplicated");
    // A held datagram is released by the next accepted one, which cannot be
    // held itself: the held share is r / (1 + r).
    expect_binomial(k.reordered, accepted, c.reorder / (1 + c.reorder), "reordered");

    // What came out is what the counters say.
    EXPECT_EQ(out.size(), k.delivered);
    // A drop takes one delivery away and a copy adds one, while a held datagram changes only the
    // order. With 500 of 5000 dropped and no copies, 4500 must come out.
    EXPECT_EQ(k.delivered, k.received - k.dropped + k.duplicated);
    std::vector<int> seen(n, 0);
    uint64_t highest = 0, late_first = 0;
    bool any = false;
    for (auto& d : out) {
        // A first copy is late when a higher tag is already out: the order 0, 2, 1 counts once,
        // for tag 1. The increment sits in the first operand so that it runs for every delivery.
        if (seen[d.tag]++ == 0 && any && d.tag < highest) late_first++;
        if (!any || d.tag > highest) highest = d.tag;
        any = true;
    }
    uint64_t distinct = 0, extra = 0;
    for (int s : seen) {
        distinct += s > 0;
        extra += s > 1 ? s - 1 : 0;
    }
    EXPECT_EQ(distinct, k.received - k.dropped);
    EXPECT_EQ(extra, k.duplicated);
    // Without copies each hold shows as one first arrival behind a higher tag, so both counts must
    // be equal.
    if (c.duplicate == 0) {
        EXPECT_EQ(late_first, k.reordered);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ImpairmentStats,
                         ::testing::Values(StatCase{"none", 0, 0, 0}, StatCase{"loss", 0.1, 0, 0},
                                           StatCase{"duplicate", 0, 0.05, 0},
                                           StatCase{"reorder", 0, 0, 0.1},
                                           StatCase{"loss_and_reorder", 0.2, 0, 0.3},
                                           StatCase{"everything", 0.05, 0.05, 0.05}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Impairment, DelayAndJitterStayInTheirBoundsAndAverageOut) {
    Impairment imp;
    imp.delay_ms = 40;
    imp.jitter_ms = 10;
    ImpairedPath path(imp, 7, PathMode::kDatagrams);
    auto out = drive(path, 4000);
    ASSERT_EQ(out.size(), 4000u);
    double sum = 0;
    uint64_t lo = UINT64_MAX, hi = 0;
    for (auto& d : out) {
        uint64_t delay = d.delivered_ms - d.sent_ms;
        lo = std::min(lo, delay);
        hi = std::max(hi, delay);
        sum += static_cast<double>(delay);
    }
    // The bounds are exact and inclusive, 40 - 10 and 40 + 10: with 4000 samples both ends of the
    // jitter must have been hit.
    EXPECT_EQ(lo, 30u);
    EXPECT_EQ(hi, 50u);
    EXPECT_NEAR(sum / 4000, 40.0, 0.5);
    EXPECT_EQ(path.counters().delay_total_ms, static_cast<uint64_t>(sum));
}

TEST(Impairment, ASeedGivesTheSameDecisionsAndAnotherSeedOthers) {
    Impairment imp;
    imp.loss = 0.2;
    imp.duplicate = 0.1;
    imp.reorder = 0.1;
    imp.jitter_ms = 5;
    // Each run builds a new path, so no random state carries over and only the seed can make a
    // difference.
    auto run = [&](uint64_t seed) {
        ImpairedPath path(imp, seed, PathMode::kDatagrams);
        std::vector<std::pair<uint64_t, uint64_t>> order;
        for (auto& d : drive(path, 1000))
            order.emplace_back(d.tag, d.delivered_ms);
        return order;
    };
    EXPECT_EQ(run(1234), run(1234));
    EXPECT_NE(run(1234), run(1235));
}

TEST(Impairment, StreamModeKeepsEveryByteInOrderWhateverIsAsked) {
    Impairment imp;
    imp.loss = 0.5;
    imp.duplicate = 0.5;
    imp.reorder = 0.5;
    imp.delay_ms = 20;
    imp.jitter_ms = 15;
    ImpairedPath path(imp, 3, PathMode::kStream);
    auto out = drive(path, 2000);
    ASSERT_EQ(out.size(), 2000u);
    uint64_t last_time = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].tag, i);
        EXPECT_GE(out[i].delivered_ms, last_time);
        // The shortest delay is 20 - 15 = 5 ms. A packet sent at 1000 with full positive jitter is
        // due at 1035, and one sent at 1001 with full negative jitter would be due at 1006 but has
        // to wait behind it.
        EXPECT_GE(out[i].delivered_ms - out[i].sent_ms, 5u);
        last_time = out[i].delivered_ms;
    }
    EXPECT_EQ(path.counters().dropped + path.counters().duplicated + path.counters().reordered, 0u);
}

TEST(Impairment, RateLimitSpacesPacketsBySerialisationTime) {
    Impairment imp;
    imp.rate_kbps = 1000;  // 125 bytes per millisecond
    ImpairedPath path(imp, 1, PathMode::kDatagrams);
    // Everything offered at once: 20 packets of 1250 bytes take 10 ms each.
    for (uint64_t i = 0; i < 20; ++i)
        path.push(Packet{i, std::vector<uint8_t>(1250)}, 0);
    std::vector<uint64_t> times;
    std::vector<Packet> due;
    for (uint64_t now = 0; now <= 300 && !path.empty(); ++now) {
        due.clear();
        path.pop_due(now, due);
        // One entry per packet, so two packets leaving in the same millisecond would show as a
        // repeated time.
        for (size_t k = 0; k < due.size(); ++k)
            times.push_back(now);
    }
    ASSERT_EQ(times.size(), 20u);
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_EQ(times[i], 10 * (i + 1)) << i;
}

TEST(Impairment, FullQueueRefusesDatagramsAndCountsThem) {
    Impairment imp;
    // The long delay keeps everything queued while the pushes go on, so no space is freed between
    // them.
    imp.delay_ms = 1000;
    ImpairedPath path(imp, 1, PathMode::kDatagrams, 10000);
    for (uint64_t i = 0; i < 100; ++i)
        path.push(Packet{i, std::vector<uint8_t>(1000)}, 0);
    // Ten packets of 1000 bytes fill the 10000 exactly, which is still allowed, and the other 90
    // are refused.
    EXPECT_EQ(path.counters().overflow, 90u);
    EXPECT_EQ(path.queued_bytes(), 10000u);
    std::vector<Packet> due;
    path.pop_due(1000, due);
    EXPECT_EQ(due.size(), 10u);
    EXPECT_EQ(path.queued_bytes(), 0u);
}

TEST(Impairment, AHeldDatagramWithoutSuccessorLeavesAfterTheHoldAndIsNotCountedReordered) {
    Impairment imp;
    imp.reorder = 1.0;
    imp.reorder_hold_ms = 30;
    ImpairedPath path(imp, 1, PathMode::kDatagrams);
    path.push(Packet{1, {1, 2, 3}}, 100);
    // Pushed at 100 with a hold of 30, it is due at 130: not at 129, and without any later
    // datagram to release it.
    ASSERT_EQ(path.next_due_ms(), std::optional<uint64_t>(130));
    std::vector<Packet> due;
    path.pop_due(129, due);
    EXPECT_TRUE(due.empty());
    path.pop_due(130, due);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].bytes, (std::vector<uint8_t>{1, 2, 3}));
    // Nothing overtook the datagram, so the order never changed.
    EXPECT_EQ(path.counters().reordered, 0u);
    EXPECT_TRUE(path.empty());
}

}  // namespace
}  // namespace netlab

// Events through a connection point with several sinks.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/automation/test_control.h"

namespace automation_test {
namespace {

// One call of one sink. The arguments are copied into a vector so that they can be compared after
// the fire has returned.
struct Received {
    std::string sink;
    std::string event;
    std::vector<am::Variant> args;
    std::thread::id thread;
};

class EventsTest : public ::testing::Test {
protected:
    // Returns the id that unadvise takes. The sink holds its name by value, because the caller's
    // string may be gone when an event fires.
    uint32_t advise(const std::string& name) {
        return control.connection_point()->advise(
            [this, name](const am::EventInfo& e, am::Args args) {
                received.push_back(
                    {name, e.name, {args.begin(), args.end()}, std::this_thread::get_id()});
            });
    }

    TestControl control;
    std::vector<Received> received;
};

TEST_F(EventsTest, EverySinkInOrderWithTheArguments) {
    advise("a");
    advise("b");
    advise("c");
    // Fires through the control's own member, not the connection point, so the arguments pass
    // through invoke first and must still reach the sinks as 2 and 5u.
    ASSERT_TRUE(am::invoke_with(control, kFireAlert, am::Kind::Method, 2, 5u).ok());
    ASSERT_EQ(received.size(), 3u);
    const char* order[] = {"a", "b", "c"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(received[i].sink, order[i]);
        EXPECT_EQ(received[i].event, "onalert");
        EXPECT_EQ(received[i].args, (std::vector<am::Variant>{2, 5u}));
    }
}

TEST_F(EventsTest, UnadvisedSinksHearNothing) {
    advise("a");
    const uint32_t b = advise("b");
    EXPECT_TRUE(control.connection_point()->unadvise(b));
    // The id is spent after the first unadvise, so a second one reports false.
    EXPECT_FALSE(control.connection_point()->unadvise(b));
    control.connection_point()->fire(kOnClick);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].sink, "a");
    EXPECT_EQ(received[0].event, "onclick");
}

TEST_F(EventsTest, ASinkMayUnadviseAnotherDuringAFire) {
    // Captured by reference, because the second sink's id is known only after the first sink is
    // advised. The first sink runs first and removes the second before its turn, so received stays
    // empty and one sink is left.
    uint32_t later = 0;
    control.connection_point()->advise(
        [&](const am::EventInfo&, am::Args) { control.connection_point()->unadvise(later); });
    later = advise("later");
    control.connection_point()->fire(kOnClick);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(control.connection_point()->sink_count(), 1u);
}

TEST_F(EventsTest, FiresOnTheCallingThread) {
    advise("a");
    advise("b");
    std::thread::id worker;
    std::thread t([&] {
        worker = std::this_thread::get_id();
        control.connection_point()->fire(kOnAlert, {1, 0u});
    });
    // The sinks append to received without a lock, so it may be read here only after the join.
    t.join();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].thread, worker);
    EXPECT_EQ(received[1].thread, worker);
}

TEST_F(EventsTest, UnknownEventFiresNothing) {
    advise("a");
    EXPECT_FALSE(control.connection_point()->fire(42));
    EXPECT_TRUE(received.empty());
}

}  // namespace
}  // namespace automation_test

// Commands and their answers over a connection: chunks, statuses, stale
// answers, events and the checks on handles and channels.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/halvex/connection_fixture.h"
#include "tests/halvex/hex_bytes.h"

namespace {

using halvex_test::ConnectionTest;
using halvex_test::text_bytes;
using test_support::wait_until;

// Passed as the user pointer to collect(). The default of -1 matches no chunk index, so every
// chunk is accepted.
struct Chunks {
    std::vector<std::string> seen;
    int stop_at = -1;  // return 7 at this chunk
};

// The chunk just stored has index size - 1. With stop_at = 0 the first chunk already returns 7,
// and a non-zero result ends the request.
int collect(const char* chunk, unsigned int length, void* user) {
    auto* c = static_cast<Chunks*>(user);
    c->seen.emplace_back(chunk, length);
    return static_cast<int>(c->seen.size()) - 1 == c->stop_at ? 7 : 0;
}

TEST_F(ConnectionTest, RequestCarriesClientHeaderChannelSequenceAndPayload) {
    // The result is the sequence number plus one, so that a success is always above zero: sequence
    // 0 returns 1 here, and sequence 1 returns 2 below.
    EXPECT_EQ(KVP2pConnSendCommand(conn_, 0, 272, "abcd", 4), 1);
    EXPECT_EQ(KVP2pConnSendCommand(conn_, 0, 273, nullptr, 0), 2);
    auto p = device_.read_packet(2000);
    ASSERT_TRUE(p);
    // The command goes low byte first (272 = 0x0110, sent as 10 01), but the length goes high byte
    // first (4, sent as 00 00 00 04). The payload 61626364 is "abcd".
    EXPECT_EQ(p->raw,
              halvex_test::hex_bytes("01234567 89ABCC01 50 00 1001 00000000 00000004 61626364"));
    p = device_.read_packet(2000);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->header.sequence, 1u);
    EXPECT_EQ(p->header.command, 273);
}

TEST_F(ConnectionTest, ChunkedAnswerReachesTheCallbackInOrderAndStaleAnswersAreDropped) {
    Chunks chunks;
    // The call blocks until its last chunk, so it runs on its own thread while the test plays the
    // device.
    auto call = std::async(std::launch::async, [&] {
        return KVP2pConnCommandWithCB(conn_, 0, 311, nullptr, 0, collect, &chunks, 3000);
    });
    const auto request = device_.read_packet(2000);
    ASSERT_TRUE(request);
    // The answers have to carry the request's own sequence number, so the request is read before
    // anything is sent back.
    const uint32_t seq = request->header.sequence;
    // An answer must match in both sequence and command. This one has the wrong sequence and the
    // next one the wrong command. Both are marked as last chunks, so accepting either would end
    // the call early.
    device_.send_answer(0, seq + 40, 0, true, text_bytes("stale"), 311);
    device_.send_answer(0, seq, 0, true, text_bytes("other command"), 312);
    device_.send_answer(0, seq, 0, false, text_bytes("one"), 311);
    device_.send_answer(0, seq, 0, false, {}, 311);  // an empty chunk is not passed on
    device_.send_answer(0, seq, 0, false, text_bytes("two"), 311);
    device_.send_answer(0, seq, 0, true, text_bytes("three"), 311);
    EXPECT_EQ(call.get(), 0);
    EXPECT_EQ(chunks.seen, (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(ConnectionTest, DeviceStatusEndsTheRequest) {
    auto call = std::async(std::launch::async,
                           [&] { return KVP2pConnExec(conn_, 0, 258, nullptr, 0, 3000); });
    const auto request = device_.read_packet(2000);
    ASSERT_TRUE(request);
    // A non-zero status from the device becomes the result of the call as it is, which is why the
    // library's own failures need codes of their own.
    device_.send_answer(0, request->header.sequence, 5, true, {}, 258);
    EXPECT_EQ(call.get(), 5);
}

TEST_F(ConnectionTest, CallbackResultStopsTheRequestAndTheRestIsDroppedLater) {
    Chunks chunks;
    chunks.stop_at = 0;
    auto call = std::async(std::launch::async, [&] {
        return KVP2pConnCommandWithCB(conn_, 0, 300, nullptr, 0, collect, &chunks, 3000);
    });
    auto request = device_.read_packet(2000);
    ASSERT_TRUE(request);
    const uint32_t first = request->header.sequence;
    device_.send_answer(0, first, 0, false, text_bytes("a"), 300);
    // The callback's 7 is returned although the last chunk has not come. Waiting for the result
    // here also makes sure that the next answer is sent after the request has ended.
    EXPECT_EQ(call.get(), 7);
    device_.send_answer(0, first, 0, true, text_bytes("late"), 300);

    std::vector<uint8_t> buffer(16);
    // On entry the length holds the room in the buffer, on return the number of bytes written.
    unsigned int length = static_cast<unsigned int>(buffer.size());
    auto query = std::async(std::launch::async, [&] {
        return KVP2pConnQuery(conn_, 0, 301, nullptr, 0, buffer.data(), &length, 3000);
    });
    request = device_.read_packet(2000);
    ASSERT_TRUE(request);
    // The "late" chunk of the first request is ahead of this one on the same channel. Its sequence
    // and command are those of the old request, so the query has to drop it and go on waiting.
    device_.send_answer(0, request->header.sequence, 0, true, text_bytes("fresh"), 301);
    EXPECT_EQ(query.get(), 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length), "fresh");
}

// Two chunks of 7 and 3 bytes meet a buffer of 4. The first fills it with "0123", and the rest is
// thrown away. The call still returns 0, so a caller cannot tell from the result that the answer
// was cut; a length equal to the buffer size is the only hint.
TEST_F(ConnectionTest, QueryKeepsWhatFitsInTheBuffer) {
    char buffer[4] = {};
    unsigned int length = sizeof buffer;
    auto call = std::async(std::launch::async, [&] {
        // The length is given separately because the payload consists of zero bytes, which would
        // end a C string at once.
        return KVP2pConnQuery(conn_, 0, 286, "\0\0\0\0", 4, buffer, &length, 3000);
    });
    const auto request = device_.read_packet(2000);
    ASSERT_TRUE(request);
    device_.send_answer(0, request->header.sequence, 0, false, text_bytes("0123456"), 286);
    device_.send_answer(0, request->header.sequence, 0, true, text_bytes("789"), 286);
    EXPECT_EQ(call.get(), 0);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
}

TEST_F(ConnectionTest, RequestWithoutAnswerTimesOut) {
    // The fixture's manual clock stands still in this test, so the 30 ms of a request must run on
    // real time and not on the connection's clock.
    EXPECT_EQ(KVP2pConnExec(conn_, 0, 276, "12345678", 8, 30), KVP2P_ERR_TIMEOUT);
}

TEST_F(ConnectionTest, ResponsesAreTakenAndReleasedOneByOne) {
    ASSERT_EQ(KVP2pConnSendCommand(conn_, 0, 306, "x", 1), 1);
    // The request returned 1, so it went out with sequence 0, and the answers carry the same
    // number.
    device_.send_answer(0, 0, 0, false, text_bytes("day1"));
    device_.send_answer(0, 0, 0, true, text_bytes("day2"));
    device_.send_answer(0, 0, 9, true, text_bytes("refused"));

    const char* data = nullptr;
    unsigned int length = 0;
    int more = -1;
    ASSERT_EQ(KVP2pConnRecvResponse(conn_, 0, &data, &length, &more, 2000), 0);
    EXPECT_EQ(std::string(data, length), "day1");
    // more is the reverse of the last-chunk flag: "day1" was sent with the flag off and gives 1,
    // "day2" with it on and gives 0.
    EXPECT_EQ(more, 1);
    // data points into the channel's queue, and release takes exactly that pointer. A refused
    // release changes nothing, so the right pointer still works two lines on.
    EXPECT_EQ(KVP2pConnReleaseResponse(conn_, 0, data + 1), 0) << "not the oldest entry";
    EXPECT_EQ(KVP2pConnReleaseResponse(conn_, 0, nullptr), 0);
    EXPECT_EQ(KVP2pConnReleaseResponse(conn_, 0, data), 1);
    ASSERT_EQ(KVP2pConnRecvResponse(conn_, 0, &data, &length, &more, 2000), 0);
    EXPECT_EQ(std::string(data, length), "day2");
    EXPECT_EQ(more, 0);
    EXPECT_EQ(KVP2pConnReleaseResponse(conn_, 0, data), 1);
    // With a device status the caller gets the status and a length of 0 and not the text
    // "refused". There is nothing to release, and the calls that follow are not held up by this
    // entry.
    EXPECT_EQ(KVP2pConnRecvResponse(conn_, 0, &data, &length, &more, 2000), 9);
    EXPECT_EQ(length, 0u);
    // 105 means that nothing came within the time-out. It shares the return value with device
    // statuses.
    EXPECT_EQ(KVP2pConnRecvResponse(conn_, 0, &data, &length, &more, 10), 105);
    // Sequence 1 belongs to no request sent here. Reading responses directly takes whatever is
    // next on the channel; only the calls that send and wait compare numbers.
    device_.send_answer(0, 1, 0, true, {});
    EXPECT_EQ(KVP2pConnRecvStatus(conn_, 0, 2000), 0);
    device_.send_answer(0, 1, 4, true, {});
    EXPECT_EQ(KVP2pConnRecvStatus(conn_, 0, 2000), 4);
}

TEST_F(ConnectionTest, EventsGoToTheCallbackAndShortOnesAreDropped) {
    // The callback runs on another thread than the test, so the list is touched only under the
    // mutex.
    struct Seen {
        std::mutex mutex;
        std::vector<std::pair<int, std::string>> events;
    } seen;
    // A lambda without captures converts to the plain function pointer the library takes. Its
    // state has to come through the user pointer.
    const KVP2pEventCallback callback = [](int code, const void* data, int length, void* user) {
        auto* s = static_cast<Seen*>(user);
        std::lock_guard lock(s->mutex);
        s->events.emplace_back(
            code, std::string(static_cast<const char*>(data), static_cast<size_t>(length)));
    };
    ASSERT_EQ(KVP2pConnSetEventCallback(conn_, callback, &seen), 0);
    EXPECT_EQ(KVP2pConnGetUserData(conn_), &seen);
    device_.send_event(3, text_bytes("zone"));
    device_.send_raw_event({1, 0});  // too short to hold a code
    // An event with a code and no data is valid and arrives with length 0. Being sent after the
    // short one, it also shows that the short one has been dealt with by the time the count is
    // checked.
    device_.send_event(1, {});
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard lock(seen.mutex);
        return seen.events.size() >= 2;
    }));
    std::lock_guard lock(seen.mutex);
    EXPECT_EQ(seen.events, (std::vector<std::pair<int, std::string>>{{3, "zone"}, {1, ""}}));
    EXPECT_EQ(stats().events_dropped, 1u);
}

// An event that comes before any callback is set waits on its command
// channel like an answer, so a reader of answers gets it.
TEST_F(ConnectionTest, EarlyEventWaitsOnItsChannelLikeAnAnswer) {
    device_.send_event(2, text_bytes("io"));
    const char* data = nullptr;
    unsigned int length = 0;
    int more = -1;
    ASSERT_EQ(KVP2pConnRecvResponse(conn_, 0, &data, &length, &more, 2000), 0);
    // The queued payload is the raw event: a 4-byte code, low byte first (2 is 02 00 00 00), and
    // then the data, 69 6F for "io". A callback would get the two apart.
    EXPECT_EQ(std::vector<uint8_t>(data, data + length), halvex_test::hex_bytes("02000000 696F"));
    EXPECT_EQ(more, 1) << "an event carries no last-chunk bit";
    EXPECT_EQ(KVP2pConnReleaseResponse(conn_, 0, data), 1);
    EXPECT_EQ(stats().events_dropped, 0u);
}

// An event carries sequence 0, as the link's first request does: queued, it
// is still never taken for that request's answer.
TEST_F(ConnectionTest, QueuedEventIsNeverTakenForAnAnswer) {
    device_.send_event(2, text_bytes("io"));
    Chunks chunks;
    auto call = std::async(std::launch::async, [&] {
        return KVP2pConnCommandWithCB(conn_, 0, 519, nullptr, 0, collect, &chunks, 3000);
    });
    const auto request = device_.read_packet(2000);
    ASSERT_TRUE(request);
    // The test depends on this: request and event both carry sequence 0, so the number alone
    // cannot tell them apart.
    ASSERT_EQ(request->header.sequence, 0u);
    // No callback is set, so this event is not delivered either. One event is thus queued before
    // the request and one comes while the call is waiting.
    device_.send_event(3, text_bytes("zone"));
    device_.send_answer(0, request->header.sequence, 0, true, text_bytes("time"), 519);
    EXPECT_EQ(call.get(), 0);
    EXPECT_EQ(chunks.seen, (std::vector<std::string>{"time"}));
}

// What the device sends besides the answer (stale answers, answers to other
// commands) does not restart the wait: the time-out runs from the request.
TEST_F(ConnectionTest, OtherTrafficDoesNotExtendTheWait) {
    constexpr int kFloodAnswers = 400;
    std::atomic<bool> returned{false};
    auto call = std::async(std::launch::async, [&] {
        // The call should end after 300 ms, which is about six rounds of the 50 ms loop below.
        const int r = KVP2pConnExec(conn_, 0, 322, nullptr, 0, 300);
        returned = true;
        return r;
    });
    const auto request = device_.read_packet(2000);
    ASSERT_TRUE(request);
    int sent = 0;
    // 20 s of traffic at most; a wait that each packet restarted would last
    // all of it.
    for (; sent < kFloodAnswers && !returned.load(); ++sent) {
        // Each round sends the two kinds of mismatch: a wrong sequence with the right command
        // here, then the right sequence with a wrong command.
        device_.send_answer(0, request->header.sequence + 1 + static_cast<uint32_t>(sent), 0, true,
                            {}, 322);
        device_.send_answer(0, request->header.sequence, 0, true, {}, 100);
        platform::sleep_ms(50);
    }
    EXPECT_EQ(call.get(), KVP2P_ERR_TIMEOUT);
    EXPECT_LT(sent, kFloodAnswers) << "the call waited as long as the device sent";
}

TEST_F(ConnectionTest, ConnectionCannotBeDestroyedFromItsOwnCallback) {
    std::promise<int> result;
    const KVP2pEventCallback callback = [](int, const void*, int, void* user) {
        auto* ctx = static_cast<std::pair<P2pConnection*, std::promise<int>*>*>(user);
        // set_value() may be called only once per promise, so the test sends a single event.
        ctx->second->set_value(KVP2pConnDestroy(ctx->first));
    };
    std::pair<P2pConnection*, std::promise<int>*> ctx{conn_, &result};
    ASSERT_EQ(KVP2pConnSetEventCallback(conn_, callback, &ctx), 0);
    device_.send_event(1, {});
    auto f = result.get_future();
    // The wait has a limit so that a callback that never comes fails the test before get() could
    // block on it.
    ASSERT_EQ(f.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    EXPECT_EQ(f.get(), KVP2P_ERR_BAD_ARGUMENT);
    // The refused call must leave the connection working, so that TearDown can still destroy it
    // from the test's own thread.
    EXPECT_EQ(error_word(), KVP2P_LINK_UP);
}

// Keep-alives every few milliseconds of a clock that runs, and no link loss.
class BusyLinkTest : public ConnectionTest {
protected:
    void adjust(halvex::conn::ConnectionOptions& options) override {
        options.keep_alive_interval_ms = 2;
        // About 49.7 days in milliseconds. The device never answers the keep-alives here, so with
        // a short limit the silence would end the link in the middle of the test.
        options.link_loss_ms = 0xFFFFFFF0u;
    }
};

TEST_F(BusyLinkTest, SendersOnSeveralThreadsNeverInterleaveWithEachOtherOrKeepAlives) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 100;
    std::atomic<bool> sending{true};
    // Moves the manual clock by 1 ms about every millisecond, so keep-alives fall due all the time
    // while the senders run.
    std::thread ticker([&] {
        while (sending) {
            clock_.advance(1);
            platform::sleep_ms(1);
        }
    });
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            // Each thread fills its payload with its own number. A packet with bytes of two
            // threads would show two different values below.
            const std::vector<uint8_t> payload(300, static_cast<uint8_t>(t));
            for (int i = 0; i < kPerThread; ++i) {
                EXPECT_GT(KVP2pConnSendCommand(conn_, 0, 278, payload.data(), 300), 0);
                if (i % 10 == 0) platform::sleep_ms(1);  // let keep-alives in between
            }
        });
    }
    std::set<uint32_t> sequences;
    int keep_alives = 0;
    // Runs until all 400 commands are in and at least one keep-alive was seen; without one the
    // test would say nothing about keep-alives between commands.
    while (sequences.size() < kThreads * kPerThread || keep_alives == 0) {
        const auto p = device_.read_packet(3000);
        ASSERT_TRUE(p) << "after " << sequences.size();
        if (p->header.command == 14) {
            ++keep_alives;
            continue;
        }
        ASSERT_EQ(p->header.command, 278);
        ASSERT_EQ(p->payload.size(), 300u);
        EXPECT_EQ(std::set<uint8_t>(p->payload.begin(), p->payload.end()).size(), 1u);
        // insert() reports false for a number already present, so two threads that got the same
        // sequence are caught here.
        EXPECT_TRUE(sequences.insert(p->header.sequence).second);
    }
    for (auto& s : senders)
        s.join();
    sending = false;
    ticker.join();
    EXPECT_EQ(device_.skipped_bytes(), 0u);
    // 400 different numbers with 399 as the largest can only be 0 to 399 without a gap. It follows
    // that the keep-alives in between used up no sequence number.
    EXPECT_EQ(*sequences.rbegin(), static_cast<uint32_t>(kThreads * kPerThread - 1));
}

TEST_F(ConnectionTest, HandlesAndChannelsAreChecked) {
    // An int lies behind this handle, so it has to be refused without being used as a connection.
    int not_a_connection = 0;
    auto* bogus = reinterpret_cast<P2pConnection*>(&not_a_connection);
    P2pFrameInfo frame{};
    const char* data = nullptr;
    unsigned int length = 0;
    int more = 0;
    KVP2pConnInfo info{};
    EXPECT_EQ(KVP2pConnSendCommand(bogus, 0, 1, nullptr, 0), KVP2P_ERR_BAD_HANDLE);
    EXPECT_EQ(KVP2pConnGetFrame(bogus, 0, &frame, 0), KVP2P_ERR_BAD_HANDLE);
    // The calls do not share one way of reporting a bad handle: this one returns a plain 201,
    // opening and closing return 0, and the user data is a null pointer.
    EXPECT_EQ(KVP2pConnRecvResponse(bogus, 0, &data, &length, &more, 0), 201);
    EXPECT_EQ(KVP2pConnRecvStatus(nullptr, 0, 0), 201);
    EXPECT_EQ(KVP2pConnOpenChannel(bogus, 1, 0, 6000, 1500), 0);
    EXPECT_EQ(KVP2pConnCloseChannel(bogus, 1, 0), 0);
    EXPECT_EQ(KVP2pConnGetInfo(bogus, &info), KVP2P_ERR_BAD_HANDLE);
    EXPECT_EQ(KVP2pConnGetUserData(bogus), nullptr);
    EXPECT_EQ(KVP2pConnDestroy(bogus), KVP2P_ERR_BAD_HANDLE);

    EXPECT_EQ(KVP2pConnOpenChannel(conn_, 0, 0, 6000, 1500), 0) << "channel 0 is open already";
    // Kind 0 are command channels, numbered 0 to 3, and kind 1 are media channels, numbered 0 to
    // 31. The calls here try the first number outside each range, and kind 2, which does not
    // exist.
    EXPECT_EQ(KVP2pConnOpenChannel(conn_, 0, 4, 6000, 1500), 0);
    EXPECT_EQ(KVP2pConnOpenChannel(conn_, 1, 32, 6000, 1500), 0);
    EXPECT_EQ(KVP2pConnOpenChannel(conn_, 1, -1, 6000, 1500), 0);
    EXPECT_EQ(KVP2pConnOpenChannel(conn_, 2, 0, 6000, 1500), 0);
    EXPECT_EQ(KVP2pConnOpenChannel(conn_, 1, 0, 1000, 1500), 0) << "ring below one record";
    EXPECT_EQ(KVP2pConnOpenChannel(conn_, 1, 0, 6000, 0), 0);
    EXPECT_EQ(KVP2pConnOpenChannel(conn_, 1, 0, 6000, 1500), 1);
    EXPECT_EQ(KVP2pConnOpenChannel(conn_, 1, 0, 6000, 1500), 0) << "open already";
    EXPECT_EQ(KVP2pConnCloseChannel(conn_, 1, 5), 1) << "closing a closed channel";
    EXPECT_EQ(KVP2pConnCloseChannel(conn_, 1, 32), 0);
    EXPECT_EQ(KVP2pConnCloseChannel(conn_, 3, 0), 0);

    EXPECT_EQ(KVP2pConnGetFrame(conn_, 32, &frame, 0), KVP2P_ERR_BAD_CHANNEL);
    EXPECT_EQ(KVP2pConnGetFrame(conn_, -1, &frame, 0), KVP2P_ERR_BAD_CHANNEL);
    EXPECT_EQ(KVP2pConnGetFrame(conn_, 5, &frame, 0), KVP2P_ERR_CHANNEL_NOT_OPEN);
    EXPECT_EQ(KVP2pConnGetFrame(conn_, 0, nullptr, 0), KVP2P_ERR_BAD_ARGUMENT);
    // An empty channel gives 0 and not an error code, so a caller can poll it. The range of the
    // number is checked first, then whether the channel is open.
    EXPECT_EQ(KVP2pConnGetFrame(conn_, 0, &frame, 0), 0) << "open and empty";
    EXPECT_EQ(KVP2pConnGetFrame(conn_, 0, &frame, 20), 0);
    EXPECT_EQ(KVP2pConnReleaseFrame(conn_, 32, &frame), KVP2P_ERR_BAD_CHANNEL);
    EXPECT_EQ(KVP2pConnReleaseFrame(conn_, 5, &frame), KVP2P_ERR_CHANNEL_NOT_OPEN);

    EXPECT_EQ(KVP2pConnSendCommand(conn_, 4, 1, nullptr, 0), KVP2P_ERR_BAD_CHANNEL);
    EXPECT_EQ(KVP2pConnSendCommand(conn_, 1, 1, nullptr, 0), KVP2P_ERR_CHANNEL_NOT_OPEN);
    // A null payload is fine with length 0, as above, but not with a length that promises bytes.
    EXPECT_EQ(KVP2pConnSendCommand(conn_, 0, 1, nullptr, 5), KVP2P_ERR_BAD_ARGUMENT);
    EXPECT_EQ(KVP2pConnRecvResponse(conn_, 4, &data, &length, &more, 0), 202);
    EXPECT_EQ(KVP2pConnRecvResponse(conn_, 1, &data, &length, &more, 0), 203);
    EXPECT_EQ(KVP2pConnExec(conn_, 4, 1, nullptr, 0, 0), KVP2P_ERR_BAD_CHANNEL);

    EXPECT_EQ(KVP2pConnOpenChannel(conn_, 0, 1, 0, 0), 1) << "command channels take fixed sizes";
    EXPECT_GT(KVP2pConnSendCommand(conn_, 1, 1, nullptr, 0), 0);

    // 201 is what this call returns for a valid handle, although KVP2pConnRecvResponse uses the
    // same number for a bad one.
    EXPECT_EQ(KVP2pConnGetInfo(conn_, &info), 201);
    EXPECT_EQ(info.error, KVP2P_LINK_UP);
    EXPECT_EQ(info.link_mode, KVP2P_LINK_TCP);
    EXPECT_EQ(info.peer.sin_port, device_.address().sin_port);
    EXPECT_EQ(info.peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
}

TEST_F(ConnectionTest, DestroyedHandleIsRefused) {
    ASSERT_EQ(KVP2pConnDestroy(conn_), 0);
    EXPECT_EQ(KVP2pConnDestroy(conn_), KVP2P_ERR_BAD_HANDLE);
    EXPECT_EQ(KVP2pConnSendCommand(conn_, 0, 1, nullptr, 0), KVP2P_ERR_BAD_HANDLE);
    // Keeps TearDown from destroying the handle once more.
    conn_ = nullptr;
}

// A link whose sends throw, as a failure inside the library would.
class ThrowingTransport final : public halvex::conn::LinkTransport {
public:
    enum Mode { kWorks, kNoMemory, kOther };
    // The mode is shared because the connection takes ownership of the transport, while the test
    // still has to change the mode afterwards.
    explicit ThrowingTransport(std::shared_ptr<std::atomic<Mode>> mode) : mode_(std::move(mode)) {}
    halvex::conn::TransportKind kind() const override { return halvex::conn::TransportKind::kTcp; }
    int send(std::span<const halvex::conn::ConstBytes>) override {
        if (*mode_ == kNoMemory) throw std::bad_alloc();
        if (*mode_ == kOther) throw std::runtime_error("broken inside");
        return 0;
    }
    // Reports that nothing is readable after at most 5 ms, so the receiving side neither spins nor
    // stays long in one wait.
    int wait_readable(uint32_t timeout_ms) override {
        platform::sleep_ms(std::min<uint32_t>(timeout_ms, 5));
        return 0;
    }
    int receive(std::span<uint8_t>) override { return kWouldBlock; }
    void close() override {}

private:
    std::shared_ptr<std::atomic<Mode>> mode_;
};

// A failure inside the library is its own code, never a time-out, a broken
// link or a device status.
TEST(ConnectionFailures, AnExceptionInsideIsTheLibrarysFailureCode) {
    struct Case {
        ThrowingTransport::Mode mode;
        int result;
    };
    for (const Case c : {Case{ThrowingTransport::kNoMemory, KVP2P_ERR_NO_MEMORY},
                         Case{ThrowingTransport::kOther, KVP2P_ERR_INTERNAL}}) {
        auto mode = std::make_shared<std::atomic<ThrowingTransport::Mode>>(c.mode);
        P2pConnection* conn = nullptr;
        ASSERT_EQ(halvex::conn::open_connection(std::make_unique<ThrowingTransport>(mode),
                                                halvex::wire::LinkMode::kTcp, sockaddr_in{}, &conn),
                  KVP2P_OK);
        EXPECT_EQ(KVP2pConnSendCommand(conn, 0, 272, nullptr, 0), c.result);
        // The failure must come back as itself, although this call also has a time-out of 100 ms
        // that could hide it.
        EXPECT_EQ(KVP2pConnExec(conn, 0, 272, nullptr, 0, 100), c.result);
        char buffer[8];
        unsigned int length = sizeof buffer;
        EXPECT_EQ(KVP2pConnQuery(conn, 0, 286, nullptr, 0, buffer, &length, 100), c.result);
        EXPECT_EQ(KVP2pConnCommandWithCB(conn, 0, 311, nullptr, 0, nullptr, nullptr, 100),
                  c.result);
        *mode = ThrowingTransport::kWorks;
        // Destroying a connection sends a closing packet, so the transport is set to work again
        // before this.
        EXPECT_EQ(KVP2pConnDestroy(conn), KVP2P_OK);
    }
}

}  // namespace

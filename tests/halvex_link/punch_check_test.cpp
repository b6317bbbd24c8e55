// What one link attempt makes of punch traffic: answers count only with the
// attempt's session, the device's punch only with the session, its
// identifier and a right digest, from whatever source they come.
#include "halvex/link/punch_check.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

#include "halvex/wire/control_header.h"

namespace {

using namespace halvex::link;
namespace wire = halvex::wire;

// Builds punch packets byte by byte and checks the verdicts that PunchCheck gives on them, first
// for answers on a stream and then for datagrams. Each table row holds finished bytes and the
// expected verdict, and a new PunchCheck with the same session, device identifier and password
// judges them, so no row depends on another. The last tests feed PunchAnswerBuffer in pieces, as a
// stream would deliver them, and follow how many bytes it still asks for.
const wire::SessionId kSession = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr const char* kDeviceId = "DEV1";
constexpr const char* kPassword = "pw";

wire::CandidateList candidates() {
    wire::CandidateList c;
    c.items[0] = {0xC0A81465, 8600, wire::candidate_kind::kAddress};
    c.items[1] = {0x0B070002, 8600, wire::candidate_kind::kAddress};
    // The count is set by hand to match the two items filled above.
    c.count = 2;
    return c;
}

// A punch answer: response bit, `cls`, command 13, `status`, payload.
std::vector<uint8_t> answer(uint8_t status, std::vector<uint8_t> payload,
                            wire::PacketClass cls = wire::PacketClass::kAnonymous,
                            bool response = true, uint16_t command = wire::command::kPunch) {
    // The header announces the real payload size, so a row with a short or empty payload is still
    // a consistent packet and is judged on its content.
    wire::ControlHeader h =
        wire::make_request_header(cls, command, 0, static_cast<uint32_t>(payload.size()));
    // Without this bit the same bytes form a request, which NotAResponse and ShortPunch rely on.
    if (response) h.flags |= wire::control_flag::kResponse;
    h.status = status;
    return wire::encode_control_packet(h, payload);
}

std::vector<uint8_t> session_bytes(wire::SessionId s = kSession) {
    return {s.begin(), s.end()};
}

wire::SessionId other_session() {
    wire::SessionId s = kSession;
    // Changes one bit of the last byte, 16 to 17, so a comparison that looked at only part of the
    // identifier would wrongly accept it.
    s[15] ^= 1;
    return s;
}

struct AnswerCase {
    const char* name;
    friend std::ostream& operator<<(std::ostream& o, const AnswerCase& c) { return o << c.name; }
    std::vector<uint8_t> block;
    AnswerKind kind;
    // The status expected in the verdict, not the one in the packet: a foreign refusal carries 10
    // on the wire but is reported with 0.
    int status;
};

class JudgeAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(JudgeAnswer, OnAStream) {
    const auto& c = GetParam();
    const PunchCheck check(kSession, candidates(), kDeviceId, kPassword);
    const AnswerVerdict v = check.judge_answer(c.block);
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(v.status, c.status);
}

std::vector<uint8_t> with_tail() {
    auto p = session_bytes();
    // Extends the 16 session bytes to a body of 84, which with the header of 20 makes 104 bytes.
    // The filler must not affect the verdict.
    p.resize(84, 0xEE);
    return p;
}

// ShortSession sends the first 8 bytes of the right session, so a matching prefix is not enough.
// ClientClass, NotAResponse and KeepAlive carry the right session but differ from a punch answer
// in one header property each.
INSTANTIATE_TEST_SUITE_P(
    Cases, JudgeAnswer,
    ::testing::Values(
        AnswerCase{"Accepted", answer(0, session_bytes()), AnswerKind::kAccepted, 0},
        AnswerCase{"AcceptedWithWholeBody", answer(0, with_tail()), AnswerKind::kAccepted, 0},
        AnswerCase{"Refused", answer(10, session_bytes()), AnswerKind::kRefused, 10},
        AnswerCase{"RefusedOtherStatus", answer(7, session_bytes()), AnswerKind::kRefused, 7},
        AnswerCase{"RefusalOfAnotherSession", answer(10, session_bytes(other_session())),
                   AnswerKind::kForeign, 0},
        AnswerCase{"AcceptOfAnotherSession", answer(0, session_bytes(other_session())),
                   AnswerKind::kForeign, 0},
        AnswerCase{"RefusalWithoutSession", answer(10, {}), AnswerKind::kForeign, 0},
        AnswerCase{"ShortSession", answer(0, {1, 2, 3, 4, 5, 6, 7, 8}), AnswerKind::kForeign, 0},
        AnswerCase{"ClientClass", answer(0, session_bytes(), wire::PacketClass::kClient),
                   AnswerKind::kForeign, 0},
        AnswerCase{"NotAResponse", answer(0, session_bytes(), wire::PacketClass::kAnonymous, false),
                   AnswerKind::kForeign, 0},
        AnswerCase{"KeepAlive",
                   answer(0, session_bytes(), wire::PacketClass::kAnonymous, true,
                          wire::command::kKeepAlive),
                   AnswerKind::kForeign, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The device's own punch: a request of 104 bytes with the session.
std::vector<uint8_t> device_punch(wire::SessionId s = kSession, const char* id = kDeviceId,
                                  const char* user = "", const char* password = "") {
    // The result is dereferenced at once, so callers must pass an identifier, user and password
    // that can be encoded.
    const auto p = wire::encode_punch_packet(s, id, user, password);
    return {p->begin(), p->end()};
}

// A device punch whose digest is not the one its user field calls for.
std::vector<uint8_t> device_punch_with_bad_digest() {
    // The digest is made from "guess" while the check holds kPassword, so session and identifier
    // are right and only the digest is wrong.
    return device_punch(kSession, kDeviceId, "admin", "guess");
}

std::vector<uint8_t> device_punch_with_digest_and_no_user() {
    auto p = device_punch();
    // The plain device punch is accepted, so this one changed byte at the end of the packet is all
    // that makes the check refuse it.
    p.back() = 1;
    return p;
}

struct DatagramCase {
    const char* name;
    friend std::ostream& operator<<(std::ostream& o, const DatagramCase& c) { return o << c.name; }
    std::vector<uint8_t> datagram;
    DatagramAction action;
    int status;
};

// The same answers as on a stream come back here as actions: what is foreign there is ignored
// here, and a refusal keeps its status.
class JudgeDatagram : public ::testing::TestWithParam<DatagramCase> {};

// The source of a datagram is not an argument: a device may come from any
// address and port.
TEST_P(JudgeDatagram, OnTheMainSocket) {
    const auto& c = GetParam();
    const PunchCheck check(kSession, candidates(), kDeviceId, kPassword);
    const DatagramVerdict v = check.judge_datagram(c.datagram);
    EXPECT_EQ(v.action, c.action);
    EXPECT_EQ(v.status, c.status);
}

// PunchCheck is never told a user name, so for DevicePunchesWithItsUser it has to take "admin"
// from the packet and combine it with its own password. ShortPunch has the right session in a
// request of 36 bytes, too short for the identifier and digest to be checked.
INSTANTIATE_TEST_SUITE_P(
    Cases, JudgeDatagram,
    ::testing::Values(
        DatagramCase{"DevicePunches", device_punch(), DatagramAction::kSendPunch, 0},
        DatagramCase{"DevicePunchesWithItsUser",
                     device_punch(kSession, kDeviceId, "admin", kPassword),
                     DatagramAction::kSendPunch, 0},
        DatagramCase{"PunchWithAWrongDigest", device_punch_with_bad_digest(),
                     DatagramAction::kIgnore, 0},
        DatagramCase{"PunchWithADigestButNoUser", device_punch_with_digest_and_no_user(),
                     DatagramAction::kIgnore, 0},
        DatagramCase{"PunchOfAnotherDevice", device_punch(kSession, "DEV2"),
                     DatagramAction::kIgnore, 0},
        DatagramCase{"PunchOfAnotherSession", device_punch(other_session()),
                     DatagramAction::kIgnore, 0},
        DatagramCase{"ShortPunch", answer(0, session_bytes(), wire::PacketClass::kAnonymous, false),
                     DatagramAction::kIgnore, 0},
        DatagramCase{"Accept", answer(0, session_bytes()), DatagramAction::kAccept, 0},
        DatagramCase{"Refusal", answer(12, session_bytes()), DatagramAction::kRefuse, 12},
        DatagramCase{"ForgedRefusal", answer(10, session_bytes(other_session())),
                     DatagramAction::kIgnore, 0},
        DatagramCase{"ForgedAccept", answer(0, session_bytes(other_session())),
                     DatagramAction::kIgnore, 0},
        DatagramCase{"RefusalWithoutSession", answer(10, {}), DatagramAction::kIgnore, 0},
        DatagramCase{"Garbage", {0xAA, 0x55, 1, 2, 3}, DatagramAction::kIgnore, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The order is to write at write_position(), report the number of bytes with commit(), then ask
// missing() again. The header arrives as 7 + 13 bytes to show that a split inside it is handled.
TEST(PunchAnswerBuffer, GathersHeaderThenTheAnnouncedPayload) {
    const auto block = answer(0, session_bytes());
    PunchAnswerBuffer b;
    EXPECT_EQ(b.missing(), 20);
    std::copy_n(block.begin(), 7, b.write_position());
    b.commit(7);
    EXPECT_EQ(b.missing(), 13);
    std::copy_n(block.begin() + 7, 13, b.write_position());
    b.commit(13);
    // The payload length is known only once all 20 header bytes are in, so the count goes from 0
    // left of the header to the 16 bytes it announces.
    EXPECT_EQ(b.missing(), 16);
    std::copy_n(block.begin() + 20, 16, b.write_position());
    b.commit(16);
    EXPECT_EQ(b.missing(), 0);
    EXPECT_EQ(b.block().size(), block.size());
}

TEST(PunchAnswerBuffer, RefusesWhatCannotBeAnAnswer) {
    PunchAnswerBuffer garbage;
    const uint8_t junk[8] = {'H', 'T', 'T', 'P', '/', '1', '.', '1'};
    std::copy_n(junk, 8, garbage.write_position());
    garbage.commit(8);
    // A negative count means that the bytes can never become an answer. It is reported after 8
    // bytes, so a reader need not wait for a whole header from a peer that speaks something else.
    EXPECT_LT(garbage.missing(), 0);

    PunchAnswerBuffer too_long;
    // One byte more than the 84-byte body of with_tail(). The length in the header is enough to
    // refuse it, before any payload is read.
    const auto block = answer(0, std::vector<uint8_t>(85, 0));
    std::copy_n(block.begin(), 20, too_long.write_position());
    too_long.commit(20);
    EXPECT_LT(too_long.missing(), 0);
}

}  // namespace

// NOTIFY framing on the alarm channel and the records made from messages.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "zandor/ctp/ctp_notify.h"

namespace zandor {
namespace {

// Builds a message whose Content-Length is the byte count of body, so an empty body still gets an
// explicit Content-Length: 0. The Host line is left out when host is empty.
std::string sized(const std::string& kind, const std::string& body, const std::string& host = "") {
    std::string m = "NOTIFY " + kind + " CTP/1.0\r\n";
    if (!host.empty()) m += "Host: " + host + "\r\n";
    return m + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Ends in its own empty line, so it works both as a counted body (41 bytes) and, placed straight
// after a NOTIFY line, as an unsized message that ends itself.
const std::string kAlarm = "-type md\r\n-chn 2\r\n-onoff 1\r\n-recchn 3\r\n\r\n";

TEST(CtpNotifyStream, TwoMessagesInOneSegment) {
    CtpNotifyStream s;
    // The joined temporary lives until the whole expression ends, so its data() stays valid during
    // feed; the size has to be rebuilt from the same pieces.
    auto out = s.feed((sized("alarm", kAlarm) + sized("reboot", "")).data(),
                      sized("alarm", kAlarm).size() + sized("reboot", "").size());
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].kind, static_cast<uint32_t>(kCtpNotifyAlarm));
    EXPECT_EQ(out[0].body, kAlarm);
    EXPECT_EQ(out[1].kind, static_cast<uint32_t>(kCtpNotifyReboot));
    EXPECT_EQ(s.buffered(), 0u);
}

TEST(CtpNotifyStream, MessageSplitAtEveryByte) {
    CtpNotifyStream s;
    const std::string m = sized("message", "hello world", "cam2") + sized("alarm", kAlarm);
    std::vector<CtpNotifyMessage> all;
    // A message comes out of the call that brings its last byte, so the result of each call has to
    // be gathered.
    for (char c : m) {
        for (auto& x : s.feed(&c, 1))
            all.push_back(std::move(x));
    }
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].body, "hello world");
    EXPECT_EQ(all[0].host, "cam2");
    EXPECT_EQ(all[1].kind, static_cast<uint32_t>(kCtpNotifyAlarm));
}

TEST(CtpNotifyStream, UnsizedMessagesEndAtTheEmptyLine) {
    CtpNotifyStream s;
    // Neither message has a Content-Length. The first body keeps its closing empty line, while the
    // second has no fields before the empty line and gives an empty body. The second also does
    // without the version word.
    const std::string m = "NOTIFY alarm CTP/1.0\r\n" + kAlarm + "NOTIFY stopservice\r\n\r\n";
    auto out = s.feed(m.data(), m.size());
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].body, kAlarm);
    EXPECT_EQ(out[1].kind, static_cast<uint32_t>(kCtpNotifyStopService));
    EXPECT_EQ(out[1].body, "");
}

TEST(CtpNotifyStream, OversizeContentLengthIsSkippedAndTheStreamStaysFramed) {
    CtpNotifyStream s;
    const std::string big = sized("message", std::string(6000, 'x'));
    const std::string next = sized("alarm", kAlarm);
    std::vector<CtpNotifyMessage> all;
    const std::string stream = big + next;
    // The big message is 48 header bytes plus 6000, the alarm 85, so 6133 bytes go in as nine
    // segments. The last one holds 448 bytes of the skipped body followed by the whole alarm,
    // which proves that skipping stops at the exact byte.
    for (size_t at = 0; at < stream.size(); at += 700) {
        for (auto& x : s.feed(stream.data() + at, std::min<size_t>(700, stream.size() - at))) {
            all.push_back(std::move(x));
        }
    }
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].kind, static_cast<uint32_t>(kCtpNotifyAlarm));
    // One oversize message counts once, however many segments it spans.
    EXPECT_EQ(s.dropped(), 1u);
    EXPECT_LE(s.buffered(), kCtpNotifyBufferSize);
}

TEST(CtpNotifyStream, UnknownKindsAndGarbageAreDropped) {
    CtpNotifyStream s;
    // The upper-case kind is dropped together with its fields up to their empty line, and the
    // HELLO block is the second drop. The login after them must still be found.
    const std::string m = "NOTIFY ALARM CTP/1.0\r\n" + kAlarm + "HELLO there\r\n\r\n" +
                          sized("login", "-user bob\r\n-ip 10.0.0.9\r\n-usercnt 2\r\n\r\n");
    auto out = s.feed(m.data(), m.size());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, static_cast<uint32_t>(kCtpNotifyLogin));
    EXPECT_EQ(s.dropped(), 2u);
    // A header block that never ends is dropped once it fills the buffer.
    const std::string junk(kCtpNotifyBufferSize + 10, 'j');
    EXPECT_TRUE(s.feed(junk.data(), junk.size()).empty());
    EXPECT_EQ(s.buffered(), 0u);
}

// A result of 0 means no known kind. Case matters in both words, and the version may be absent.
TEST(CtpNotifyLine, KindWordsAreExact) {
    EXPECT_EQ(CtpParseNotifyLine("NOTIFY alarm CTP/1.0"), static_cast<uint32_t>(kCtpNotifyAlarm));
    EXPECT_EQ(CtpParseNotifyLine("NOTIFY notify"), static_cast<uint32_t>(kCtpNotifyText));
    EXPECT_EQ(CtpParseNotifyLine("NOTIFY ALARM"), 0u);
    EXPECT_EQ(CtpParseNotifyLine("notify alarm"), 0u);
    EXPECT_EQ(CtpParseNotifyLine("NOTIFY"), 0u);
}

// The record is held as a void pointer, so the deleter has to carry the kind it was made with for
// the free function to know what it releases.
struct RecordDeleter {
    uint32_t kind;
    void operator()(void* r) const { CtpFreeNotifyRecord(kind, r); }
};

TEST(CtpNotifyRecord, AlarmTypesAndMissingVchn) {
    // An arbitrary address: the test only compares it, to show that the pointer is passed through
    // to the record.
    auto* conn = reinterpret_cast<void*>(0x1234);
    CtpNotifyMessage m{kCtpNotifyAlarm, "", kAlarm, true};
    std::unique_ptr<void, RecordDeleter> r(CtpMakeNotifyRecord(m, conn), {kCtpNotifyAlarm});
    ASSERT_TRUE(r);
    auto* alarm = static_cast<CtpNotifyAlarmRecord*>(r.get());
    EXPECT_EQ(alarm->kind, 1u);
    EXPECT_EQ(alarm->object, conn);
    EXPECT_EQ(alarm->type, kCtpAlarmMotion);
    EXPECT_EQ(alarm->chn, 2);
    EXPECT_EQ(alarm->onoff, 1);
    EXPECT_EQ(alarm->recchn, 3);
    EXPECT_EQ(alarm->vchn, -1);
    m.body = "-type snd\r\n-vchn 4\r\n\r\n";
    std::unique_ptr<void, RecordDeleter> s(CtpMakeNotifyRecord(m, conn), {kCtpNotifyAlarm});
    EXPECT_EQ(static_cast<CtpNotifyAlarmRecord*>(s.get())->type, kCtpAlarmSound);
    EXPECT_EQ(static_cast<CtpNotifyAlarmRecord*>(s.get())->vchn, 4);
    // An unknown type word gives no record at all, so there is nothing to free here.
    m.body = "-type xyz\r\n\r\n";
    EXPECT_EQ(CtpMakeNotifyRecord(m, conn), nullptr);
}

TEST(CtpNotifyRecord, MessageLoginAndText) {
    // The explicit length keeps the NUL inside the body; built from the bare literal, the string
    // would end after "a".
    CtpNotifyMessage message{kCtpNotifyMessage, "", std::string("a\0b", 3), true};
    std::unique_ptr<void, RecordDeleter> r(CtpMakeNotifyRecord(message, nullptr),
                                           {kCtpNotifyMessage});
    auto* m = static_cast<CtpNotifyMessageRecord*>(r.get());
    EXPECT_EQ(m->length, 3);
    EXPECT_EQ(std::string(m->body, 3), std::string("a\0b", 3));

    // Despite the variable's name this is a logout, which shares the login record type and is told
    // apart by kind 4.
    CtpNotifyMessage login{kCtpNotifyLogout, "",
                           "-user averyveryverylongusername\r\n-ip 10.0.0.9\r\n-usercnt 2\r\n\r\n",
                           true};
    std::unique_ptr<void, RecordDeleter> l(CtpMakeNotifyRecord(login, nullptr), {kCtpNotifyLogout});
    auto* lr = static_cast<CtpNotifyLoginRecord*>(l.get());
    EXPECT_EQ(lr->kind, 4u);
    // The 25-character name is cut to 19 characters and still ends in a NUL.
    EXPECT_STREQ(lr->user, "averyveryverylongus");
    EXPECT_STREQ(lr->ip, "10.0.0.9");
    EXPECT_EQ(lr->usercnt, 2);

    CtpNotifyMessage text{kCtpNotifyText, std::string(150, 'h'), "free text", true};
    std::unique_ptr<void, RecordDeleter> t(CtpMakeNotifyRecord(text, nullptr), {kCtpNotifyText});
    auto* tr = static_cast<CtpNotifyTextRecord*>(t.get());
    // The host of 150 characters is cut to 99; measuring it through std::string also relies on the
    // terminator.
    EXPECT_EQ(std::string(tr->host).size(), 99u);
    EXPECT_STREQ(tr->body, "free text");
}

}  // namespace
}  // namespace zandor

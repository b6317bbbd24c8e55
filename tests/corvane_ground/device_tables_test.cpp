// The device tables and the replies that fill them: every attribute lands in
// its field, the tables stop at their end, names with GBK characters and
// "& < >" read back, and names from servers are checked before they name a
// file or a section.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "corvane/account/device_names.h"
#include "corvane/account/device_replies.h"
#include "corvane/account/device_tables.h"
#include "platform/base/protect.h"
#include "tests/corvane_ground/reply_fixtures.h"
#include "tests/support/files.h"

namespace {

using namespace corvane::account;

// Each attribute of a device-list reply and the field it fills.
using FieldOf = std::function<std::string(const RemoteInfo&)>;
// The map is a function-local static, so it is built on the first call and the returned reference
// stays valid afterwards. Keys are spelled as in the reply and can differ from the field: "MAC"
// fills Mac, "DevNum" fills ChannelCount, "ChannelName1" fills index 0. Numbers pass through
// std::to_string so that each field compares as text with the fixture's value.
const std::map<std::string, FieldOf>& account_fields() {
    static const std::map<std::string, FieldOf> fields = {
        {"RemoteID", [](const RemoteInfo& r) { return r.RemoteID; }},
        {"RemoteType", [](const RemoteInfo& r) { return std::to_string(r.RemoteType); }},
        {"RemoteName", [](const RemoteInfo& r) { return r.RemoteName; }},
        {"SN", [](const RemoteInfo& r) { return r.SN; }},
        {"MAC", [](const RemoteInfo& r) { return r.Mac; }},
        {"ViewUser", [](const RemoteInfo& r) { return r.ViewUser; }},
        {"ViewUserPwd", [](const RemoteInfo& r) { return r.ViewUserPwd; }},
        {"TCPPort", [](const RemoteInfo& r) { return std::to_string(r.TcpPort); }},
        {"UDPPort", [](const RemoteInfo& r) { return std::to_string(r.UdpPort); }},
        {"Domainname", [](const RemoteInfo& r) { return r.Domainname; }},
        {"DomainInfo", [](const RemoteInfo& r) { return r.DomainInfo; }},
        {"DevNum", [](const RemoteInfo& r) { return std::to_string(r.ChannelCount); }},
        {"ChannelName1", [](const RemoteInfo& r) { return r.ChannelName[0]; }},
        {"ChannelName2", [](const RemoteInfo& r) { return r.ChannelName[1]; }},
        {"ChannelName3", [](const RemoteInfo& r) { return r.ChannelName[2]; }},
        {"ChannelName4", [](const RemoteInfo& r) { return r.ChannelName[3]; }},
        {"Online", [](const RemoteInfo& r) { return std::to_string(r.Online); }},
        {"Group", [](const RemoteInfo& r) { return std::to_string(r.Group); }},
        {"storageurl", [](const RemoteInfo& r) { return r.StorageUrl; }},
        {"storageusr", [](const RemoteInfo& r) { return r.StorageUser; }},
        {"storagepwd", [](const RemoteInfo& r) { return r.StoragePwd; }},
        {"server", [](const RemoteInfo& r) { return r.Server; }},
    };
    return fields;
}

// A config folder of the test's own, for the protection key.
class DeviceReplies : public testing::Test {
protected:
    // setenv copies the text, so the temporary path string may end with the statement. dir_ is
    // built before SetUp and destroyed after TearDown, so the variable is already unset when the
    // folder goes.
    void SetUp() override { ::setenv("CORVANE_CONFIG_DIR", (dir_ / "config").c_str(), 1); }
    void TearDown() override { ::unsetenv("CORVANE_CONFIG_DIR"); }

    // Returns the path so that the call can sit inside a reader call. Tests reuse names such as
    // reply.xsf in a loop and rely on the new text replacing the old.
    std::filesystem::path write(const std::string& name, const std::string& text) {
        test_support::write_text(dir_ / name, text);
        return dir_ / name;
    }

    test_support::TempDir dir_;
};

// The loop runs over the fixture's attributes, not over account_fields(), so an attribute added to
// account_device without an entry in the map stops this test, while an extra map entry goes
// unnoticed.
TEST_F(DeviceReplies, EveryAttributeOfRemoteLandsInItsField) {
    constexpr int32_t kDevices = 5;
    DeviceTable table(kMaxAccountDevices);
    const ReplyReadResult r =
        ReadRemoteList(write("rduan.xsf", corvane_fixtures::device_list_reply(kDevices)),
                       RemoteListForm::kAccount, table);
    ASSERT_TRUE(r.loaded);
    ASSERT_EQ(table.count(), kDevices);
    for (int32_t i = 0; i < kDevices; ++i) {
        for (const auto& [attribute, value] : corvane_fixtures::account_device(i)) {
            const auto field = account_fields().find(attribute);
            // This has to be an ASSERT: the next line dereferences the iterator, which is
            // undefined for end().
            ASSERT_NE(field, account_fields().end()) << "no field for " << attribute;
            EXPECT_EQ(field->second(*table.at(i)), value) << attribute << " of device " << i;
        }
    }
    // Names with GBK characters and markup characters come back as sent.
    EXPECT_EQ(table.at(3)->RemoteName, "\xE5\x89\x8D\xE9\x97\xA8 & <3> \"cam\" 'x'");
    // The expected bytes are UTF-8 while the file carries the name in GBK, so equality needs the
    // reader to convert the text back.
    EXPECT_EQ(table.at(0)->ChannelName[0], "1\xE9\x80\x9A\xE9\x81\x93");
}

TEST_F(DeviceReplies, MissingAttributesGiveEmptyAndZero) {
    DeviceTable table(kMaxAccountDevices);
    // at() is bounded by capacity, not by count, so slot 0 can be filled before a reply is read.
    // The reference is kept across the read and sees the new SN, which also requires the table to
    // fill its slots in place.
    RemoteInfo& record = *table.at(0);
    record.RemoteName = "old";
    record.TcpPort = 80;
    record.State = kStateFactoryPassword;
    // The reply holds one record with only an SN. Reading it has to clear RemoteName and TcpPort
    // rather than skip them, or values of the device that held the slot before would show up under
    // the new one.
    ReadRemoteList(write("r.xsf", corvane_fixtures::reply_file({{{"SN", "A1"}}})),
                   RemoteListForm::kAccount, table);
    EXPECT_EQ(record.SN, "A1");
    EXPECT_EQ(record.RemoteName, "");
    EXPECT_EQ(record.TcpPort, 0);
    EXPECT_EQ(record.State, kStateFactoryPassword);  // not a field of the reply
}

TEST_F(DeviceReplies, TablesStopAtTheirEnd) {
    ASSERT_EQ(g_remoteInfos.capacity(), 2000);
    ASSERT_EQ(g_lanRemoteInfos.capacity(), 2000);
    ASSERT_EQ(g_storageStates.capacity(), 100);

    DeviceTable devices(kMaxAccountDevices);
    // One record more than the table holds: the surplus is counted in dropped, and the read still
    // keeps everything that fits.
    const ReplyReadResult r = ReadRemoteList(
        write("rduan.xsf", corvane_fixtures::device_list_reply(kMaxAccountDevices + 1)),
        RemoteListForm::kAccount, devices);
    EXPECT_EQ(r.records, kMaxAccountDevices);
    EXPECT_EQ(r.dropped, 1);
    EXPECT_EQ(devices.count(), kMaxAccountDevices);
    // Index 3 is the SN in account_device's attribute order. The last slot must hold the last
    // record that fits, so the surplus one may not overwrite it.
    EXPECT_EQ(devices.at(kMaxAccountDevices - 1)->SN,
              corvane_fixtures::account_device(kMaxAccountDevices - 1)[3].second);
    // An index equal to the capacity is the first one outside the table and gives a null pointer.
    EXPECT_EQ(devices.at(kMaxAccountDevices), nullptr);

    StorageStateTable states(kMaxStorageStates);
    const ReplyReadResult s = ReadStorageStates(
        write("OpenState.xsf", corvane_fixtures::storage_state_reply(kMaxStorageStates + 1)),
        states);
    EXPECT_EQ(s.records, kMaxStorageStates);
    EXPECT_EQ(s.dropped, 1);
    const StorageStateRecord& last = *states.at(kMaxStorageStates - 1);
    const auto expected = corvane_fixtures::storage_state(kMaxStorageStates - 1);
    // These fields stand in the order of storage_state's attributes because the loop below pairs
    // them by position; a reordered fixture needs the same change here.
    const std::string got[] = {
        last.ID,           last.KVID,       last.DevicesName, last.Storageserver, last.Storagetoken,
        last.ServerTypeID, last.EffectTime, last.dotype,      last.Longs,         last.IsOpen};
    // Stops before the loop if the fixture gains attributes, as got[k] would then run past the
    // array.
    ASSERT_EQ(expected.size(), std::size(got));
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(got[k], expected[k].second) << expected[k].first;
}

TEST_F(DeviceReplies, UnreadableReplyLeavesTheTable) {
    DeviceTable table(kMaxAccountDevices);
    ReadRemoteList(write("rduan.xsf", corvane_fixtures::device_list_reply(3)),
                   RemoteListForm::kAccount, table);
    // One reply is empty, the other never closes its root. The second carries a complete Remote,
    // so a reader that stored records while still parsing would already have replaced slot 0; the
    // SN check below catches that.
    for (const std::string& bad : {std::string(), std::string("<SPPacket><Remote SN='x'/>")}) {
        const ReplyReadResult r =
            ReadRemoteList(write("bad.xsf", bad), RemoteListForm::kAccount, table);
        EXPECT_FALSE(r.loaded);
        EXPECT_EQ(table.count(), 3);
        EXPECT_EQ(table.at(0)->SN, corvane_fixtures::account_device(0)[3].second);
    }
    EXPECT_FALSE(ReadRemoteList(dir_ / "none.xsf", RemoteListForm::kAccount, table).loaded);
    StorageStateTable states(kMaxStorageStates);
    EXPECT_FALSE(ReadStorageStates(dir_ / "none.xsf", states).loaded);
    // A table that was never filled counts -1, which callers can tell from 0, an empty list that
    // was read.
    EXPECT_EQ(states.count(), -1);
}

// Only the server's list is a list: another document (a portal's page, a
// gateway's error page) or the server's refusal reads like a missing file,
// never as an empty list, for the device list and the storage states alike.
TEST_F(DeviceReplies, OnlyTheServersListFillsATable) {
    struct Case {
        const char* body;
        int32_t records;  // -1: read like a missing file
    };
    // The rows pin two rules. The root must be exactly SPPacket, so neither a longer name nor an
    // SPPacket nested deeper counts. A Result under the root, if there is one, must be "0" once
    // surrounding white space is removed: "\n 0\t" passes, while "00", an empty element and a
    // message do not, even when a Remote follows.
    const Case cases[] = {
        {"<SPPacket><Remote SN='A'/></SPPacket>", 1},
        {"<SPPacket><MsgType>PostRemoteInfoRsp</MsgType><Result>0</Result><Remote SN='A'/>"
         "<Remote SN='B'/></SPPacket>",
         2},
        {"<SPPacket><Result>\n 0\t</Result><Remote SN='A'/></SPPacket>", 1},
        {"<SPPacket><Result>0</Result></SPPacket>", 0},
        // Only the root's own Result judges the reply.
        {"<SPPacket><Remote SN='A'><Result>2</Result></Remote></SPPacket>", 1},
        {"<SPPacket><MsgType>PostRemoteInfoRsp</MsgType><Result>2</Result></SPPacket>", -1},
        {"<SPPacket><Result>User not exists!</Result><Remote SN='A'/></SPPacket>", -1},
        {"<SPPacket><Result></Result><Remote SN='A'/></SPPacket>", -1},
        {"<SPPacket><Result>00</Result><Remote SN='A'/></SPPacket>", -1},
        {"<?xml version='1.0'?><html xmlns='http://www.w3.org/1999/xhtml'><body><p>503</p>"
         "</body></html>",
         -1},
        {"<Reply><Remote SN='A'/></Reply>", -1},
        {"<SPPacketX><Remote SN='A'/></SPPacketX>", -1},
        {"<Reply><SPPacket><Remote SN='A'/></SPPacket></Reply>", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        DeviceTable table(kMaxAccountDevices);
        // Three devices are loaded first so that the outcomes differ: a refused reply leaves 3, an
        // accepted empty list gives 0.
        ReadRemoteList(write("rduan.xsf", corvane_fixtures::device_list_reply(3)),
                       RemoteListForm::kAccount, table);
        const ReplyReadResult devices =
            ReadRemoteList(write("reply.xsf", c.body), RemoteListForm::kAccount, table);
        EXPECT_EQ(devices.loaded, c.records >= 0);
        EXPECT_EQ(table.count(), c.records >= 0 ? c.records : 3);
        StorageStateTable states(kMaxStorageStates);
        // The same body goes to the storage reader. Its records lack the storage attributes, so
        // only loaded and the count are compared. This table starts fresh, hence -1 after a
        // refusal.
        const ReplyReadResult read = ReadStorageStates(write("states.xsf", c.body), states);
        EXPECT_EQ(read.loaded, c.records >= 0);
        EXPECT_EQ(states.count(), c.records >= 0 ? c.records : -1);
    }
}

TEST_F(DeviceReplies, AHostileSerialIsKeptWithoutAFile) {
    DeviceTable table(kMaxAccountDevices);
    // escaped() leaves the newline as it is, so it stands raw inside the attribute. The test
    // expects it back as a newline, whereas a parser that normalizes attributes by the XML
    // standard would return a space.
    ReadRemoteList(write("rduan.xsf",
                         corvane_fixtures::reply_file({{{"SN", "../../x]\n"}}, {{"SN", "KV01"}}})),
                   RemoteListForm::kAccount, table);
    ASSERT_EQ(table.count(), 2);
    EXPECT_EQ(table.at(0)->SN, "../../x]\n");
    // The record stays in the table with its serial unchanged, and the check comes where a name is
    // built: both functions return an empty optional. The second device shows that its neighbour
    // is unaffected.
    EXPECT_FALSE(ThumbnailFileName("u1", table.at(0)->SN));
    EXPECT_FALSE(DeviceSectionName("u1", table.at(0)->SN));
    EXPECT_EQ(ThumbnailFileName("u1", table.at(1)->SN), "u1-KV01.jpg");
}

TEST_F(DeviceReplies, LocalListTakesChannelNumAndOpensThePassword) {
    // Protecting and opening use the key in the test's config folder, so both have to happen while
    // SetUp's variable is set.
    const auto sealed = platform::protect::protect_hex("secret&1");
    ASSERT_TRUE(sealed);
    const std::string reply = corvane_fixtures::reply_file({
        {{"RemoteType", "6"},
         {"ViewUserPwd", *sealed},
         {"SN", "L1"},
         {"ChannelNum", "1"},
         {"DevNum", "9"},
         {"ChannelName1", "1\xE9\x80\x9A\xE9\x81\x93"}},
        {{"ViewUserPwd", "plain"}, {"SN", "L2"}},
    });
    DeviceTable table(kMaxLanDevices);
    ASSERT_TRUE(ReadRemoteList(write("unrduan.xsf", reply), RemoteListForm::kLocal, table).loaded);
    EXPECT_EQ(table.at(0)->RemoteType, kRemoteTypeLocal);
    EXPECT_EQ(table.at(0)->ViewUserPwd, "secret&1");
    // In the local form ChannelNum gives the channel count; the DevNum of 9 in the same record
    // must not win.
    EXPECT_EQ(table.at(0)->ChannelCount, 1);
    EXPECT_EQ(table.at(0)->ChannelName[0], "1\xE9\x80\x9A\xE9\x81\x93");
    // Text that is not a protected value comes through unchanged, so local lists may mix both
    // kinds.
    EXPECT_EQ(table.at(1)->ViewUserPwd, "plain");
}

TEST(DeviceNumbers, DecimalTextAsTheRepliesCarryIt) {
    // Parsing skips leading blanks, takes a sign and stops at the first other character, so "
    // 12abc" gives 12. Text without digits gives 0 and cannot be told from a real zero. Values
    // beyond 32 bits stop at the nearest limit instead of wrapping: "2147483648" gives 2147483647.
    const std::pair<const char*, int32_t> cases[] = {
        {"34567", 34567},
        {" 12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-5", -5},
        {"+7", 7},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
        {"2147483648", 2147483647},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseDecimal32(text), value) << text;
}

TEST(DeviceNames, OnlySafeNamesNameAFileOrASection) {
    // sn is a std::string with an explicit length for the NUL row; as a C string "a\0b" would end
    // after "a" and test an acceptable name.
    struct Case {
        std::string sn;
        bool safe;
    };
    const Case cases[] = {
        {"KV0000A10001", true}, {"AB:CD", true},
        {"\xE5\x89\x8D", true}, {"", false},
        {".", false},           {"..", false},
        {"a/b", false},         {"..\\x", false},
        {"x]y", false},         {"a\nb", false},
        {"a\rb", false},        {std::string("a\0b", 3), false},
        {"a\x7F", false},       {std::string(256, 'a'), false},
    };
    // The section and file builders must agree with IsSafeDeviceName on every row, so a serial
    // accepted for one use is not refused for another.
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafeDeviceName(c.sn), c.safe) << c.sn;
        EXPECT_EQ(DeviceSectionName("u1", c.sn).has_value(), c.safe) << c.sn;
        EXPECT_EQ(ThumbnailFileName("u1", c.sn).has_value(), c.safe) << c.sn;
    }
    EXPECT_EQ(DeviceSectionName("u1", "SN1"), "u1:SN1");
    EXPECT_EQ(DeviceSectionName("u1", "SN1", '&'), "u1&SN1");
    // A colon is accepted in a name, but in the file name it becomes '-' in both the account and
    // the serial.
    EXPECT_EQ(ThumbnailFileName("a:b", "AB:CD"), "a-b-AB-CD.jpg");
    // The account is checked as well: its ']' would end the section header early.
    EXPECT_FALSE(DeviceSectionName("u]1", "SN1"));
}

}  // namespace

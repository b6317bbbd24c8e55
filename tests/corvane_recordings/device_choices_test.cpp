// The browsers' device filter offers the serial numbers of the account's
// device list reply, in file order; a reply that is not there offers none.
#include <gtest/gtest.h>

#include "corvane/recordings/device_choices.h"
#include "tests/support/files.h"

namespace {

TEST(DeviceChoices, TheReplysSerialNumbersInFileOrder) {
    test_support::TempDir dir;
    const auto reply = dir / "rduan.xsf";
    test_support::write_text(reply,
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<SPPacket><Result>0</Result>"
                             "<Remote SN=\"ZZZ0002\" RemoteName=\"hall\"/>"
                             "<Remote SN=\"\" RemoteName=\"no serial\"/>"
                             "<Other SN=\"NOTME\"/>"
                             "<Remote SN=\"AAA0001\"/></SPPacket>");
    EXPECT_EQ(corvane::recordings::DevicesOfReply(reply),
              (std::vector<std::string>{"ZZZ0002", "AAA0001"}));
    EXPECT_TRUE(corvane::recordings::DevicesOfReply(dir / "missing.xsf").empty());
    test_support::write_text(reply, "<SPPacket><Remote SN=\"X\">");
    EXPECT_TRUE(corvane::recordings::DevicesOfReply(reply).empty());
}

// No list is not a list without devices: the choice keeps what it offers.
TEST(DeviceChoices, NoListIsNotAnEmptyList) {
    using corvane::recordings::ListOfReply;
    test_support::TempDir dir;
    const auto reply = dir / "rduan.xsf";
    EXPECT_EQ(ListOfReply(dir / "missing.xsf"), std::nullopt);
    test_support::write_text(reply, "<SPPacket><Result>2</Result></SPPacket>");
    EXPECT_EQ(ListOfReply(reply), std::nullopt) << "the server's refusal";
    test_support::write_text(reply, "<html><body>Sign in to the network</body></html>");
    EXPECT_EQ(ListOfReply(reply), std::nullopt) << "another document";
    test_support::write_text(reply, "<SPPacket><Result>0</Result></SPPacket>");
    EXPECT_EQ(ListOfReply(reply), std::vector<std::string>()) << "an account without devices";
}

}  // namespace

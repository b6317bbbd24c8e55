// The settings of halvex.ini over their defaults.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "halvex/link/link_settings.h"

namespace {

using halvex::link::LinkSettings;
using halvex::link::read_link_settings_file;

// Writes a small halvex.ini and checks the settings that read_link_settings_file() makes of it.
// Before each test a directory is created whose name holds the process number and the test's name,
// so tests running side by side do not share a file; it is removed afterwards. A test that does
// not call write() reads a path where no file exists.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("halvex_settings_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        path_ = dir_ / "halvex.ini";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // test reads it.
    void write(const std::string& text) { std::ofstream(path_) << text; }

    std::filesystem::path dir_;
    std::filesystem::path path_;
};

TEST_F(SettingsFile, MissingFileGivesTheDefaults) {
    const LinkSettings s = read_link_settings_file(path_.string());
    EXPECT_EQ(s.rendezvous_host, "");
    EXPECT_EQ(s.rendezvous_port, 8126);
    EXPECT_EQ(s.probe_port, 3480);
    EXPECT_EQ(s.discovery_port, 7999);
    EXPECT_EQ(s.broadcast_address, 0xFFFFFFFFu);
    EXPECT_TRUE(s.upnp);
    EXPECT_EQ(s.listen_port_base, 20000);
}

// Section and key names match in any letter case. ProbePort stands under another section, so it
// stays 3480. The address is held with its first part in the highest byte: 77 becomes 0x4D and 255
// becomes 0xFF.
TEST_F(SettingsFile, KeysOverrideTheirDefaultsOnly) {
    write(
        "[p2p]\nRendezvousHost=rv.example.net\nrendezvousport=9126\nProbeHost=10.1.2.3\n"
        "BroadcastAddress=192.168.77.255\nUpnp=0\n[Other]\nProbePort=1\n");
    const LinkSettings s = read_link_settings_file(path_.string());
    EXPECT_EQ(s.rendezvous_host, "rv.example.net");
    EXPECT_EQ(s.rendezvous_port, 9126);
    EXPECT_EQ(s.probe_host, "10.1.2.3");
    EXPECT_EQ(s.probe_port, 3480);
    EXPECT_EQ(s.broadcast_address, 0xC0A84DFFu);
    EXPECT_FALSE(s.upnp);
}

// Port 70000 does not fit in 16 bits; cut down it would read as 4464, so getting 8126 shows that
// the range is checked first.
TEST_F(SettingsFile, BadValuesKeepTheDefaults) {
    write(
        "[P2P]\nRendezvousPort=70000\nProbePort=-1\nDiscoveryPort=abc\n"
        "BroadcastAddress=not-an-address\n");
    const LinkSettings s = read_link_settings_file(path_.string());
    EXPECT_EQ(s.rendezvous_port, 8126);
    EXPECT_EQ(s.probe_port, 3480);
    EXPECT_EQ(s.discovery_port, 7999);
    EXPECT_EQ(s.broadcast_address, 0xFFFFFFFFu);
}

}  // namespace

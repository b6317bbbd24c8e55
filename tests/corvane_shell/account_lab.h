// The whole client with a cloud account (client_lab.h): a camera on the LAN
// that user1's account lists, cloudsim in the client's namespace, and the
// test's GUI thread there too.
#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "tests/corvane_shell/client_lab.h"
#include "tests/support/cloudsim.h"

namespace shell_test {

inline constexpr const char* kAccountUser = "user1";
inline constexpr const char* kAccountPassword = "Pass1234";

// An account's device record as cloudsim's model takes it.
inline std::string AccountDevice(const std::string& sn, const std::string& password) {
    return "{\"RemoteType\":\"0\",\"RemoteID\":\"5001\",\"DomainInfo\":\"\",\"ViewUser\":"
           "\"admin\",\"ViewUserPwd\":\"" +
           password +
           "\",\"RemoteName\":\"porch\",\"TCPPort\":\"0\",\"UDPPort\":\"0\",\"DevNum\":\"1\","
           "\"ChannelName1\":\"1\",\"ChannelName2\":\"\",\"ChannelName3\":\"\","
           "\"ChannelName4\":\"\",\"MAC\":\"\",\"Domainname\":\"\",\"SN\":\"" +
           sn +
           "\",\"Online\":\"1\",\"Group\":\"0\",\"server\":\"\",\"storageurl\":\"\","
           "\"storageusr\":\"\",\"storagepwd\":\"\"}";
}

class AccountLab : public ClientLab {
protected:
    // `prefix` names the test's namespaces; the account's requests may take
    // `exchange_limit_ms`.
    void StartAccountLab(const char* prefix, uint32_t exchange_limit_ms) {
        netlab::LabOptions options = netlab::LabOptions::lan(1);
        options.prefix = netlab::Lab::unique_prefix() + prefix;
        ASSERT_TRUE(StartLab(options, {}));
        test_support::ClipOptions clip;
        clip.width = kCameraPicture.width();
        clip.height = kCameraPicture.height();
        clip.frames = 250;
        const std::string password = corvane::config::settings().device_password;
        ASSERT_TRUE(StartLanDevice("dev1", lab_->value("DEV1_IP"), kLanSerials[0], password,
                                   test_support::h264_clip(clip)));
        std::ofstream(Folder() / "config" / "halvex.ini") << "[P2P]\nUpnp=0\n";
        test_support::CloudsimOptions sim_options;
        sim_options.netns = lab_->netns("client");
        sim_options.model_json = "{\"devices\":{\"" + std::string(kAccountUser) + "\":[" +
                                 AccountDevice(kLanSerials[0], password) + "]}}";
        sim_ = std::make_unique<test_support::Cloudsim>(sim_options);
        ASSERT_TRUE(sim_->ok()) << sim_->error();
        corvane::config::ClientSettings settings = corvane::config::settings();
        settings.account_url = sim_->account_url();
        settings.http.timeout_ms = exchange_limit_ms;
        corvane::config::set_settings(settings);
        ASSERT_TRUE(EnterClient());
    }

    std::unique_ptr<test_support::Cloudsim> sim_;
};

}  // namespace shell_test

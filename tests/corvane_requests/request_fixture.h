// A data folder, settings and program-wide values of their own for each
// request test, and the HTTP peer the requests go to.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "corvane/app/program_state.h"
#include "corvane/config/client_settings.h"
#include "tests/corvane_requests/http_peer.h"
#include "tests/support/files.h"

namespace corvane_test {

// Short enough that the fault cases end quickly, long enough for a loaded
// machine on loopback.
inline constexpr uint32_t kTestTimeoutMs = 3000;
// How long a test waits for an exchange beyond its own time-out.
inline constexpr uint32_t kWaitSlackMs = 10000;

// The temporary files a reply is gathered in before it replaces its file,
// left anywhere below `dir` (none should be, whatever the exchange's end).
inline std::vector<std::string> TempFilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> left;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.ends_with(".part")) left.push_back(name);
    }
    return left;
}

class RequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("CORVANE_DATA_DIR", (dir_.path() / "data").c_str(), 1);
        ::setenv("CORVANE_CONFIG_DIR", (dir_.path() / "config").c_str(), 1);
        corvane::config::ClientSettings s = corvane::config::ClientSettings::defaults();
        s.http.connect_timeout_ms = kTestTimeoutMs;
        s.http.timeout_ms = kTestTimeoutMs;
        corvane::config::set_settings(s);
        ASSERT_TRUE(peer_.ok()) << peer_.error();
        using namespace corvane::app;
        g_requestUrl = g_accountUrl = g_accountUrl2 = g_serverUrl = peer_.url();
        g_requestUser = g_accountUser = g_userName = "user1";
        g_requestPwd = g_accountPwd = g_userPwd = "pw1";
    }
    void TearDown() override {
        ::unsetenv("CORVANE_DATA_DIR");
        ::unsetenv("CORVANE_CONFIG_DIR");
        corvane::config::set_settings(corvane::config::ClientSettings::defaults());
    }

    std::filesystem::path data(const std::string& name) const {
        return dir_.path() / "data" / name;
    }

    test_support::TempDir dir_;
    HttpPeer peer_;
};

}  // namespace corvane_test

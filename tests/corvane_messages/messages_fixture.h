// A data folder of its own and the client's settings pointing at cloudsim's
// push servlet, with user u1 logged in.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <cstdlib>
#include <ostream>
#include <string>

#include "corvane/app/program_state.h"
#include "corvane/config/client_settings.h"
#include "tests/support/cloudsim.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

// Texts a check compares are printed as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace messages_test {

inline constexpr uint32_t kHttpTimeoutMs = 3000;
inline constexpr uint32_t kWaitMs = 20000;

// Waits for `done`, letting the GUI thread's queued calls run meanwhile.
inline bool WaitWithEvents(const std::function<bool()>& done, uint32_t timeout_ms = kWaitMs) {
    return test_support::wait_until(
        [&] {
            QCoreApplication::processEvents();
            return done();
        },
        timeout_ms);
}

class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("CORVANE_DATA_DIR", data().c_str(), 1);
        ::setenv("CORVANE_CONFIG_DIR", (dir_.path() / "config").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("CORVANE_DATA_DIR");
        ::unsetenv("CORVANE_CONFIG_DIR");
        corvane::config::set_settings(corvane::config::ClientSettings::defaults());
    }
    std::filesystem::path data() const { return dir_.path() / "data"; }

    test_support::TempDir dir_;
};

class PushServerTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        ASSERT_TRUE(sim_.ok()) << sim_.error();
        ASSERT_TRUE(sim_.set_model_json(R"({"message_users": ["u1"]})"));
        corvane::config::ClientSettings s = corvane::config::ClientSettings::defaults();
        s.http.connect_timeout_ms = kHttpTimeoutMs;
        s.http.timeout_ms = kHttpTimeoutMs;
        s.push_url = sim_.push_url();
        corvane::config::set_settings(s);
        corvane::app::set_login_values("u1", "pw1");
        corvane::app::copy_account_values();
    }

    test_support::Cloudsim sim_;
};

}  // namespace messages_test

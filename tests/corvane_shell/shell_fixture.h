// What the shell's tests share: an application object, a data and a config
// folder of their own per test, and a notifier that keeps every message box.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "corvane/config/client_settings.h"
#include "corvane/lang/lang_table.h"
#include "corvane/lang/skin_folder.h"
#include "corvane/shell/wait_box.h"
#include "platform/base/ini.h"
#include "platform/ui/notify.h"
#include "tests/support/files.h"

namespace shell_test {

// The two languages a person can choose, by name for the failure messages.
struct Language {
    const char* name;
    int lan_type;
};
inline constexpr Language kLanguages[] = {{"Chinese", corvane::lang::kLanTypeChinese},
                                          {"English", corvane::lang::kLanTypeEnglish}};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = std::make_unique<test_support::TempDir>();
        ::setenv("CORVANE_DATA_DIR", (data_->path() / "data").c_str(), 1);
        ::setenv("CORVANE_CONFIG_DIR", (data_->path() / "config").c_str(), 1);
        std::filesystem::create_directories(data_->path() / "data");
        std::filesystem::create_directories(data_->path() / "config");
        previous_ = platform::ui::set_notifier(&notices_);
        // The settings page searches the LAN when it opens: only on loopback.
        corvane::config::ClientSettings settings = corvane::config::ClientSettings::defaults();
        settings.lan_broadcast = "127.0.0.1";
        corvane::config::set_settings(settings);
    }
    void TearDown() override {
        // A wait box a login posted outlives its dialog; it goes with the test.
        corvane::shell::EndPostedWaitBoxes();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::ui::set_notifier(previous_);
        corvane::config::set_settings(corvane::config::ClientSettings::defaults());
    }

    std::filesystem::path DataFile(const std::string& name) const {
        return data_->path() / "data" / name;
    }
    std::filesystem::path Folder() const { return data_->path(); }

    // Chooses a language as start-up does, from user.xin's [Lan] type, with
    // its image folder.
    void ChooseLanguage(int lan_type) {
        platform::ini::IniFile(DataFile("user.xin")).set("Lan", "type", std::to_string(lan_type));
        corvane::lang::InitLanguage();
        corvane::lang::SetSkinDir(corvane::lang::SkinDirFor(lan_type));
        ASSERT_EQ(corvane::lang::ReadLanType(-1), lan_type);
    }

    platform::ui::RecordingNotifier notices_;

private:
    std::unique_ptr<test_support::TempDir> data_;
    platform::ui::Notifier* previous_ = nullptr;
};

}  // namespace shell_test

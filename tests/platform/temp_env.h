// Test helpers: environment variables restored at the end, and the
// per-user folders in a temporary folder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "tests/support/files.h"

namespace test_support {

// Sets (or, with nothing, unsets) a variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = ::getenv(name_.c_str())) old_ = old;
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The per-user folders pointed at fresh temporary folders, which exist.
class UserDirs {
public:
    UserDirs()
        : data_env_("CORVANE_DATA_DIR", (root_ / "data").string()),
          config_env_("CORVANE_CONFIG_DIR", (root_ / "config").string()),
          home_env_("HOME", (root_ / "home").string()) {
        for (const auto& dir : {data(), config(), home()}) {
            std::filesystem::create_directory(dir);
            std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        }
    }

    std::filesystem::path data() const { return root_ / "data"; }
    std::filesystem::path config() const { return root_ / "config"; }
    std::filesystem::path home() const { return root_ / "home"; }

private:
    TempDir root_;
    ScopedEnv data_env_;
    ScopedEnv config_env_;
    ScopedEnv home_env_;
};

}  // namespace test_support

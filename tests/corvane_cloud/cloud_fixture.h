// Cloudsim with two tokens of our own, a data folder of its own, and the
// client's settings pointing at cloudsim's cloud file service.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "corvane/config/client_settings.h"
#include "tests/support/cloudsim.h"
#include "tests/support/files.h"
#include "tests/support/media_referees.h"

namespace cloud_test {

// Tokens with the characters a Base64 token has: '/', '+' and '='.
inline const std::string kToken = "Q2xvdWQ/dGVzdCt0b2tlbg+/AbCd==";
inline const std::string kOtherToken = "T3RoZXI/dG9rZW4rMTIz/+xy=";
inline constexpr uint32_t kHttpTimeoutMs = 5000;

inline std::string Model() {
    return R"({"cloud_files": {")" + kToken + R"(": {"/ch_0/alarm/": 25, "/ch_0/normal/": 3},
              ")" +
           kOtherToken + R"(": {"/ch_0/alarm/": 40}}})";
}

class CloudsimTest : public ::testing::Test {
protected:
    static test_support::CloudsimOptions Options(bool real_media = false) {
        test_support::CloudsimOptions o;
        o.model_json = Model();
        o.real_media = real_media;
        return o;
    }
    explicit CloudsimTest(bool real_media = false) : sim_(Options(real_media)) {}
    explicit CloudsimTest(const test_support::CloudsimOptions& options) : sim_(options) {}

    void SetUp() override {
        ASSERT_TRUE(sim_.ok()) << sim_.error();
        ::setenv("CORVANE_DATA_DIR", (dir_.path() / "data").c_str(), 1);
        ::setenv("CORVANE_CONFIG_DIR", (dir_.path() / "config").c_str(), 1);
        corvane::config::ClientSettings s = corvane::config::ClientSettings::defaults();
        s.cloud_url = sim_.cloud_url();
        s.http.ca_file = sim_.ca_file();
        s.http.connect_timeout_ms = kHttpTimeoutMs;
        s.http.timeout_ms = kHttpTimeoutMs;
        corvane::config::set_settings(s);
    }
    void TearDown() override {
        ::unsetenv("CORVANE_DATA_DIR");
        ::unsetenv("CORVANE_CONFIG_DIR");
        corvane::config::set_settings(corvane::config::ClientSettings::defaults());
    }
    std::filesystem::path data() const { return dir_.path() / "data"; }

    test_support::Cloudsim sim_;
    test_support::TempDir dir_;
};

// What cloudsim's downloads serve for playback: a recording of four seconds
// with a picture and a tone, its index first, and a picture (made once per
// build).
inline std::string PlaybackMedia() {
    return test_support::shared_data_file("cloud_playback_media", [](const std::string& dir) {
        std::filesystem::create_directories(dir);
        const std::string said = test_support::make_av_recording(dir + "/video.mp4", "320x240", 4);
        const std::string picture = test_support::ffmpeg_says(
            {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1",
             dir + "/picture.jpg"});
        if (!said.empty() || !picture.empty()) throw std::runtime_error(said + picture);
    });
}

inline test_support::CloudsimOptions PlaybackOptions() {
    test_support::CloudsimOptions o;
    o.model_json = Model();
    o.media_dir = PlaybackMedia();
    return o;
}

}  // namespace cloud_test

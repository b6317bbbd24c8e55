// libzandor.so exports the audio part's names, the voice kit's among them,
// and they work through the shared library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zandor/zandor_audio.h"

namespace {

// With CORVANE_BIN_DIR unset the path becomes "./../lib/libzandor.so", which depends on the
// working directory.
std::string library() {
    const char* bin = std::getenv("CORVANE_BIN_DIR");
    return std::string(bin ? bin : ".") + "/../lib/libzandor.so";
}

std::vector<std::string> listed_names() {
    std::vector<std::string> names;
    std::ifstream in(ZANDOR_AUDIO_EXPORTS);
    std::string line;
    while (std::getline(in, line)) {
        // When a line has no '#', find gives npos and substr keeps the whole line. Blank and
        // comment-only lines yield no word and are skipped.
        std::istringstream words(line.substr(0, line.find('#')));
        std::string name;
        if (words >> name) names.push_back(name);
    }
    return names;
}

class ZandorAudioExports : public testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW makes an unresolved function fail here instead of at its first call. RTLD_LOCAL
        // keeps the library's names out of global lookup, so the tests reach them through handle_.
        handle_ = dlopen(library().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    // The library stays loaded: what its static objects hold stays reachable.
    template <class F>
    F* get(const char* name) {
        // F is a function type, as decltype of a declared function gives, so the signature comes
        // from the header. A missing name gives null, which the caller must check before calling.
        return reinterpret_cast<F*>(dlsym(handle_, name));
    }
    void* handle_ = nullptr;
};

TEST_F(ZandorAudioExports, EveryListedNameResolves) {
    const std::vector<std::string> names = listed_names();
    // Without this, a list that could not be read would pass the loop below with nothing checked.
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names)
        EXPECT_NE(dlsym(handle_, name.c_str()), nullptr) << name;
}

TEST_F(ZandorAudioExports, VoiceKitAndDecoderWorkThroughTheLibrary) {
    auto version = get<decltype(HI_VOICE_GetVersion)>("HI_VOICE_GetVersion");
    auto enc_reset = get<decltype(HI_VOICE_EncReset)>("HI_VOICE_EncReset");
    auto encode = get<decltype(HI_VOICE_EncodeFrame)>("HI_VOICE_EncodeFrame");
    auto create = get<decltype(ZKM_CreateHisiAudioCodec)>("ZKM_CreateHisiAudioCodec");
    auto decode = get<decltype(ZKM_DecodeAudio)>("ZKM_DecodeAudio");
    auto destroy = get<decltype(ZKM_DestroyHisiAudioCodec)>("ZKM_DestroyHisiAudioCodec");
    ASSERT_TRUE(version && enc_reset && encode && create && decode && destroy);

    char text[64];
    EXPECT_EQ(version(text, sizeof text), HI_VOICE_OK);
    // A kit frame of 320 A-law samples is a headed 324-byte device frame.
    HiVoiceState state;
    ASSERT_EQ(enc_reset(&state, 2), HI_VOICE_OK);
    // -8 is a value A-law reproduces exactly, so the decoded sample can be compared for equality.
    std::vector<int16_t> pcm(320, -8);
    uint8_t frame[324];
    ASSERT_EQ(encode(&state, pcm.data(), 320, frame, sizeof frame), 324);
    uint32_t* codec = create();
    ASSERT_NE(codec, nullptr);
    int16_t out[400];
    uint32_t bytes = 0;
    // Sizes here are in bytes: 320 decoded samples take 640, and out has room for 800.
    EXPECT_EQ(decode(codec, frame, sizeof frame, out, sizeof out, &bytes), 1);
    EXPECT_EQ(bytes, 640u);
    EXPECT_EQ(out[0], -8);
    destroy(codec);
}

}  // namespace

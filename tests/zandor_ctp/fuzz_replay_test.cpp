// The reply reader's fuzz target replayed over its seeds and the inputs that
// once failed, without libFuzzer: the sanitizers of the build are the referee.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::filesystem::path> inputs_in(const std::string& folder) {
    const char* source = std::getenv("CORVANE_SOURCE_DIR");
    std::vector<std::filesystem::path> files;
    if (!source) return files;
    const auto dir = std::filesystem::path(source) / "tests/zandor_ctp/fuzz" / folder;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
}

class ReplyReaderFuzzInputs : public ::testing::TestWithParam<const char*> {};

TEST_P(ReplyReaderFuzzInputs, RunCleanly) {
    const auto files = inputs_in(GetParam());
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const std::vector<uint8_t> bytes = test_support::read_file(file);
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, ReplyReaderFuzzInputs, ::testing::Values("seeds", "regressions"));

}  // namespace

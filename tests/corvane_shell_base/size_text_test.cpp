// The one way the client writes a size, in both languages: whole kilobytes,
// then megabytes and gigabytes with two decimals, never rounded up.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "corvane/lang/lang_table.h"
#include "corvane/lang/size_text.h"

namespace {

std::filesystem::path LanguageFile(const char* name) {
    const char* dir = std::getenv("CORVANE_SOURCE_DIR");
    return std::filesystem::path(dir ? dir : CORVANE_TEST_SOURCE_DIR) / "resources" / "Language" /
           name;
}

class SizeText : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { corvane::lang::SetLanguageFile(LanguageFile(GetParam())); }
    void TearDown() override { corvane::lang::SetLanguageFile({}); }
};

TEST_P(SizeText, OneRuleForEverySize) {
    constexpr int64_t kKilo = 1024;
    constexpr int64_t kMega = kKilo * kKilo;
    constexpr int64_t kGiga = kMega * kKilo;
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 KB"},
        {1023, "0 KB"},  // a part of a kilobyte counts as none
        {1024, "1 KB"},
        {28 * kKilo + 1000, "28 KB"},
        {kMega - 1, "1023 KB"},
        {kMega, "1.00 MB"},
        {1572864, "1.50 MB"},  // a cloud clip
        {kMega + kMega / 100 - 1, "1.00 MB"},
        {3000000000LL - 2 * kGiga, "813.02 MB"},
        {kGiga - 1, "1023.99 MB"},  // cut: never "1024.00 MB"
        {kGiga, "1.00 GB"},
        {3000000000LL, "2.79 GB"},
        {8192 * kMega, "8.00 GB"},  // a device's storage of 8192 MB
        {5 * kGiga, "5.00 GB"},     // beyond 32 bits
        {2048 * kGiga, "2048.00 GB"},
        {-1, "0 KB"},  // a service's nonsense
    };
    for (const auto& c : cases)
        EXPECT_EQ(corvane::lang::SizeText(c.bytes).toStdString(), c.text) << c.bytes;
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, SizeText,
                         ::testing::Values("SimpEnglish.lang", "SimpChinese.lang"));

}  // namespace

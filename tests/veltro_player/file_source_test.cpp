// The control's registry of recording-file tables (the default tables on
// real recordings: player_window_test.cpp).
#include <gtest/gtest.h>

#include <cstring>

#include "veltro/ui/player/file_source_registry.h"

namespace veltro {
namespace {

// Compares the first five characters only, so it accepts "fake:b" as well as "fake:a". The overlap
// with TakesFakeB is what makes the lookup order visible.
int TakesFakes(const char* name, FileInfo*) {
    return std::strncmp(name, "fake:", 5) == 0 ? 0 : ZKF_ERR_BAD_FORMAT;
}
int TakesNone(const char*, FileInfo*) {
    return ZKF_ERR_BAD_FORMAT;
}
int TakesFakeB(const char* name, FileInfo*) {
    return std::strcmp(name, "fake:b") == 0 ? 0 : ZKF_ERR_BAD_FORMAT;
}

TEST(FileSources, NewestFirstAndNoDuplicates) {
    // The tables are static because the registry hands back these same addresses, which must stay
    // valid after the test returns.
    static FileReaderOps none{};
    none.probe = &TakesNone;
    static FileReaderOps fakes{};
    fakes.probe = &TakesFakes;
    static FileReaderOps fake_b{};
    fake_b.probe = &TakesFakeB;
    EXPECT_EQ(RegisterFileReader(&fakes), 1);
    EXPECT_EQ(RegisterFileReader(&none), 1);
    EXPECT_EQ(RegisterFileReader(&fake_b), 1);
    EXPECT_EQ(RegisterFileReader(&fakes), 1);  // listed already: stays behind the newer ones
    // Both fakes and fake_b accept this name. Had the repeated registration moved fakes to the
    // front, the answer would be &fakes.
    EXPECT_EQ(FindFileReader("fake:b", nullptr), &fake_b);
    EXPECT_EQ(FindFileReader("fake:a", nullptr), &fakes);
    EXPECT_EQ(FindFileReader("other", nullptr), nullptr);
    // TakesFakes would pass the name straight to strncmp, so a null name must not get as far as
    // the probes.
    EXPECT_EQ(FindFileReader(nullptr, nullptr), nullptr);
}

TEST(FileSources, DefaultWriter) {
    static FileWriterOps writer{};
    SetDefaultFileWriter(&writer);
    EXPECT_EQ(GetDefaultFileWriter(), &writer);
}

}  // namespace
}  // namespace veltro

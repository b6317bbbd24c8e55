// ctlsh with the installed control modules: `new` of a ProgID nobody
// registered loads libveltro.so and libombrel.so from the build's library
// folder, and the facade drives the video control.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/programs.h"

namespace {

// Runs ctlsh as a child process on the installed control modules and compares what it leaves
// behind: printed lines in one test, PNG sizes in the other. Both tests find the programs through
// bin_dir(), which takes CORVANE_BIN_DIR or falls back to the current folder. Scripts and pictures
// live in a TempDir that each test declares first, so the folder outlasts the child process and
// the checks on its files.
std::string bin_dir() {
    const char* dir = std::getenv("CORVANE_BIN_DIR");
    return dir ? dir : ".";
}

TEST(CtlshControls, TheFacadeDrivesTheVideoControl) {
    test_support::TempDir dir;
    const std::string script = (dir / "facade.ctl").string();
    test_support::write_text(script,
                             "new OMBRELP2P_qe.ombrelCtrl.1\n"
                             "call SetInit 0\n"
                             "call ShowWindow 16\n"
                             "call IsPlay\n"
                             "call GetCurIndexUrl\n"
                             "call GetDevSencesInfo\n"
                             "call PlayVideo 5\n"
                             "call SetKVTimeInfo\n"
                             "new {5F92E466-CF96-47B4-9BA9-21688BABE631}\n"
                             "id getdevbaseinfo\n"
                             "dispid -552\n"
                             "put PicturePath \"/tmp\"\n");
    const test_support::ProgramResult r = test_support::run_program({bin_dir() + "/ctlsh", script});
    EXPECT_EQ(r.status, 0);
    // Both `new` commands print nothing when they succeed, so twelve commands give ten lines. The
    // three refused ones, marked "!", neither stop the script nor change the exit status of 0.
    EXPECT_EQ(r.output,
              "=\n"
              "= 1\n"
              "= 0\n"
              "= \"\"\n"
              "= -1\n"
              "= -1\n"
              "! bad-argument-count\n"
              "= 84\n"
              "! member-not-found\n"
              "! put-not-supported\n");
}

// The width and height a PNG file's header gives, or 0 x 0.
std::pair<uint32_t, uint32_t> png_size(const std::string& path) {
    const std::vector<uint8_t> bytes = test_support::read_file(path);
    // Width and height end at byte 23, so a shorter file gives 0 x 0 instead of a read past the
    // end.
    if (bytes.size() < 24) return {0, 0};
    // PNG stores its numbers big-endian: the bytes 00 00 02 C0 give 2 << 8 | 192 = 704.
    const auto word = [&](size_t at) {
        return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 |
               uint32_t{bytes[at + 2]} << 8 | uint32_t{bytes[at + 3]};
    };
    return {word(16), word(20)};
}

TEST(CtlshControls, TheDemonstrationSavesTheControlsPictures) {
    test_support::TempDir dir;
    const std::string bin = bin_dir();
    const char* source = std::getenv("CORVANE_SOURCE_DIR");
    const test_support::ProgramResult run = test_support::run_program(
        {std::string(source ? source : ".") + "/tools/ctlsh/demo-pictures", bin + "/..",
         dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.output;
    // ctlsh's window, and the tool bar's strip along its bottom.
    EXPECT_EQ(png_size((dir / "veltro_player.png").string()), std::make_pair(704u, 576u));
    EXPECT_EQ(png_size((dir / "veltro_toolbar.png").string()), std::make_pair(704u, 80u));
    EXPECT_EQ(png_size((dir / "veltro_split_3x3.png").string()), std::make_pair(704u, 576u));
}

}  // namespace

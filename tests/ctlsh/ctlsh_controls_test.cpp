// ctlsh with the installed control modules: `new` of a ProgID nobody
// registered loads libveltro.so and libombrel.so from the build's library
// folder, and the facade drives the video control.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/programs.h"

namespace {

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

}  // namespace

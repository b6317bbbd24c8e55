// The program's end, which does not wait for the exchanges still running:
// the replies being written at that moment leave no temporary file and the
// reply files as they were, and no reply is written after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "corvane/net/reply_file.h"
#include "tests/corvane_requests/request_fixture.h"
#include "tests/support/files.h"

namespace {

using corvane::net::ReplyReplacement;

class ReplyEndTest : public corvane_test::RequestTest {};

// The end holds for the rest of the process: it is played in a child.
TEST_F(ReplyEndTest, RepliesBeingWrittenLeaveNothingAtTheProgramsEnd) {
    const std::filesystem::path data = dir_.path() / "data";
    const auto child = [&] {
        int faults = 0;
        const auto expect = [&](bool ok, const char* what) {
            if (!ok) {
                std::fprintf(stderr, "wrong: %s\n", what);
                ++faults;
            }
        };
        const std::filesystem::path login = corvane::net::reply_path("login.xsf");
        const std::filesystem::path page =
            corvane::net::reply_path(".\\AlarmInfo\\pAlarmInfo1.xsf");
        expect(corvane::net::write_reply_file(login, "old login") &&
                   corvane::net::write_reply_file(page, "old page"),
               "the old replies are written");
        ReplyReplacement login_reply(login);
        ReplyReplacement page_reply(page);
        expect(login_reply.write("new login") && page_reply.write("new page"),
               "the new replies are being written");
        expect(corvane_test::TempFilesIn(data).size() == 2, "two replies are being written");

        corvane::net::abandon_reply_writes();
        expect(corvane_test::TempFilesIn(data).empty(), "no temporary file is left");
        expect(!login_reply.commit() && !page_reply.commit(),
               "a dropped reply is not put in place");
        expect(test_support::read_text(login) == "old login" &&
                   test_support::read_text(page) == "old page",
               "the reply files are as they were");
        const std::filesystem::path later = corvane::net::reply_path("Reg.xsf");
        expect(!ReplyReplacement(later).ok() && !corvane::net::write_reply_file(later, "late"),
               "no reply is written after the end");
        expect(!std::filesystem::exists(later) && corvane_test::TempFilesIn(data).empty(),
               "the late reply left nothing");
        std::fflush(stderr);
        std::_Exit(faults == 0 ? 0 : 1);
    };
    // The fixture serves requests on a thread of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

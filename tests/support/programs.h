// Running a referee program (ffmpeg, ffprobe, sox, pactl) from a test, with
// no shell between: arguments reach it as they are.
#pragma once

#include <string>
#include <vector>

namespace test_support {

struct ProgramResult {
    int status = -1;     // exit status, -1 when it could not run or was killed
    std::string output;  // standard output
};

// Runs `argv` (looked up on PATH) with the environment of this process and
// `env` ("NAME=value"), which replaces an inherited variable of the same
// name; the standard input from /dev/null and the standard error appended
// to scratch_path("<program>.log"); waits for it.
ProgramResult run_program(const std::vector<std::string>& argv,
                          const std::vector<std::string>& env = {});

// The log run_program keeps of `program`'s standard error.
std::string program_log(const std::string& program);

}  // namespace test_support

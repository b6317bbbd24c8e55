/*
 * Runs a program to its end, returning its standard output and exit status while its standard
 * error is appended to a log named after it. run_program builds the argument and environment
 * arrays, spawns with redirected streams, drains the pipe and only then waits. There is no time
 * limit.
 */
#include "tests/support/programs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "tests/support/files.h"

extern char** environ;

namespace test_support {

// Only the file name counts: "/usr/bin/ffmpeg" and "ffmpeg" share "ffmpeg.log".
std::string program_log(const std::string& program) {
    return scratch_path(std::filesystem::path(program).filename().string() + ".log");
}

ProgramResult run_program(const std::vector<std::string>& argv,
                          const std::vector<std::string>& env) {
    ProgramResult result;
    if (argv.empty()) return result;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // A variable given in `env` takes the place of an inherited one of the
    // same name: a program reading its environment would otherwise see the
    // inherited value first.
    const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view inherited(*e);
        const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& given) {
            return name_of(given) == name_of(inherited);
        });
        if (!replaced) env_strings.emplace_back(inherited);
    }
    env_strings.insert(env_strings.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : env_strings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int out_pipe[2];
    // Close-on-exec keeps both pipe ends out of the program, except the copy made as its standard
    // output.
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
    const std::string log = program_log(argv[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    // Appending matters to ffmpeg_says, which takes the text beyond the log's former size as this
    // run's.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this end open, the read loop would never see the end of the output.
    close(out_pipe[1]);
    if (spawned != 0) {
        close(out_pipe[0]);
        return result;
    }
    char buffer[4096];
    ssize_t n;
    // Read before waiting: a program that filled the pipe would block, and waitpid with it.
    while ((n = read(out_pipe[0], buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<size_t>(n));
    }
    close(out_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Exit code 3 gives 3; death by a signal gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace test_support

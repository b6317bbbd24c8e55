#include "tests/platform_media/media_tools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace mediatest {
namespace {

namespace fs = std::filesystem;

class Scratch {
public:
    Scratch() {
        dir_ = fs::temp_directory_path() / ("corvane-audio-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
};

Scratch& scratch() {
    static Scratch instance;
    return instance;
}

std::string unique_name(const std::string& stem) {
    static std::atomic<int> counter{0};
    return stem + "-" + std::to_string(counter.fetch_add(1));
}

std::vector<uint8_t> bytes_of(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto v = static_cast<uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<uint8_t>(v);
        bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    return bytes;
}

std::vector<int16_t> samples_of(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    return samples;
}

void require(const ProgramResult& result, const std::vector<std::string>& argv) {
    if (result.status != 0) {
        throw std::runtime_error(argv[0] + " failed (see " + scratch_path(argv[0] + ".log") + ")");
    }
}

}  // namespace

std::string scratch_path(const std::string& name) {
    return (scratch().dir() / name).string();
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const std::string& path, const void* data, size_t bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
}

ProgramResult run_program(const std::vector<std::string>& argv,
                          const std::vector<std::string>& env) {
    ProgramResult result;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e)
        env_strings.emplace_back(*e);
    env_strings.insert(env_strings.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : env_strings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int out_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
    const std::string log = scratch_path(fs::path(argv[0]).filename().string() + ".log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    if (spawned != 0) {
        close(out_pipe[0]);
        return result;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(out_pipe[0], buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<size_t>(n));
    }
    close(out_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::vector<int16_t> ffmpeg_decode(const std::vector<uint8_t>& input,
                                   const std::vector<std::string>& input_format) {
    const std::string in = scratch_path(unique_name("in"));
    const std::string out = scratch_path(unique_name("out") + ".raw");
    write_file(in, input.data(), input.size());
    std::vector<std::string> argv = {"ffmpeg",    "-nostdin", "-hide_banner",
                                     "-loglevel", "error",    "-y"};
    argv.insert(argv.end(), input_format.begin(), input_format.end());
    for (const char* a : {"-i", in.c_str(), "-f", "s16le", "-ac", "1", out.c_str()}) {
        argv.emplace_back(a);
    }
    require(run_program(argv), argv);
    return samples_of(read_file(out));
}

std::vector<uint8_t> ffmpeg_encode(const std::vector<int16_t>& samples,
                                   const std::vector<std::string>& output_format) {
    const std::string in = scratch_path(unique_name("pcm") + ".raw");
    const std::string out = scratch_path(unique_name("coded"));
    const std::vector<uint8_t> bytes = bytes_of(samples);
    write_file(in, bytes.data(), bytes.size());
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
                                     "-y",     "-f",       "s16le",        "-ar",       "8000",
                                     "-ac",    "1",        "-i",           in};
    argv.insert(argv.end(), output_format.begin(), output_format.end());
    argv.push_back(out);
    require(run_program(argv), argv);
    return read_file(out);
}

std::vector<int16_t> sox_sine(double frequency_hz, double seconds, double amplitude) {
    const std::string out = scratch_path(unique_name("sine") + ".raw");
    const std::vector<std::string> argv = {"sox",
                                           "-n",
                                           "-r",
                                           "8000",
                                           "-c",
                                           "1",
                                           "-b",
                                           "16",
                                           "-e",
                                           "signed-integer",
                                           "-t",
                                           "raw",
                                           out,
                                           "synth",
                                           std::to_string(seconds),
                                           "sine",
                                           std::to_string(frequency_hz),
                                           "vol",
                                           std::to_string(amplitude)};
    require(run_program(argv), argv);
    return samples_of(read_file(out));
}

double snr_db(const std::vector<int16_t>& reference, const std::vector<int16_t>& test) {
    const size_t n = std::min(reference.size(), test.size());
    double signal = 0;
    double noise = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto r = static_cast<double>(reference[i]);
        signal += r * r;
        const double e = r - test[i];
        noise += e * e;
    }
    if (noise == 0) return INFINITY;
    return 10 * std::log10(signal / noise);
}

}  // namespace mediatest

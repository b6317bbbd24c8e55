/*
 * Runs ffmpeg and sox as child processes to make or convert reference audio, and compares two runs
 * of samples numerically. Samples travel through scratch files as raw 16-bit little-endian bytes:
 * any input is written first, the program runs, its exit status is checked, and then its output is
 * read back. A failing program ends in an exception, so callers get no samples from a failed run.
 */
#include "tests/platform_media/media_tools.h"

#include <atomic>
#include <cmath>
#include <stdexcept>

#include "tests/support/files.h"
#include "tests/support/programs.h"

namespace mediatest {
namespace {

using test_support::program_log;
using test_support::ProgramResult;
using test_support::read_file;
using test_support::run_program;
using test_support::scratch_path;
using test_support::write_file;

// The shared counter grows with each call, and being atomic it gives concurrent callers different
// numbers, so calls within one process don't overwrite each other's files.
std::string unique_name(const std::string& stem) {
    static std::atomic<int> counter{0};
    return stem + "-" + std::to_string(counter.fetch_add(1));
}

std::vector<uint8_t> bytes_of(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Going through the unsigned type keeps the bit pattern: -2 becomes 0xFFFE and is stored
        // as FE, FF.
        const auto v = static_cast<uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<uint8_t>(v);
        bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    return bytes;
}

std::vector<int16_t> samples_of(const std::vector<uint8_t>& bytes) {
    // The division rounds down, so an odd last byte is ignored: 5 bytes give 2 samples.
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    return samples;
}

// Throws on a nonzero status; argv must hold at least the program name, which also selects the log
// to point at.
void require(const ProgramResult& result, const std::vector<std::string>& argv) {
    if (result.status != 0) {
        throw std::runtime_error(argv[0] + " failed (see " + program_log(argv[0]) + ")");
    }
}

}  // namespace

std::vector<int16_t> ffmpeg_decode(const std::vector<uint8_t>& input,
                                   const std::vector<std::string>& input_format) {
    const std::string in = scratch_path(unique_name("in"));
    const std::string out = scratch_path(unique_name("out") + ".raw");
    write_file(in, input);
    std::vector<std::string> argv = {"ffmpeg",    "-nostdin", "-hide_banner",
                                     "-loglevel", "error",    "-y"};
    // ffmpeg applies options to the file that follows them, so the caller's format must stand
    // before -i, while those added after it shape the output.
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
    write_file(in, bytes);
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
                                     "-y",     "-f",       "s16le",        "-ar",       "8000",
                                     "-ac",    "1",        "-i",           in};
    // Coming after -i, the caller's options choose the output's codec and container instead of
    // describing the input.
    argv.insert(argv.end(), output_format.begin(), output_format.end());
    argv.push_back(out);
    require(run_program(argv), argv);
    return read_file(out);
}

std::vector<int16_t> sox_sine(double frequency_hz, double seconds, double amplitude) {
    const std::string out = scratch_path(unique_name("sine") + ".raw");
    // With -n sox reads no input file, so the format options describe the output; synth makes the
    // tone and vol then scales it.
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

// Divides the reference's energy by that of the difference: {100, 100} against {99, 101} gives
// 20000 / 2 = 10000, which is 40 dB.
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
    // No difference, which includes an empty common length, counts as infinite and avoids dividing
    // by zero.
    if (noise == 0) return INFINITY;
    return 10 * std::log10(signal / noise);
}

}  // namespace mediatest

// Referees for the audio tests: running ffmpeg, sox and pactl (no shell),
// scratch files, and signal measures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mediatest {

// A file in this process's scratch folder (removed when the process ends).
std::string scratch_path(const std::string& name);

std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const void* data, size_t bytes);

struct ProgramResult {
    int status = -1;     // exit status, -1 when it could not run or was killed
    std::string output;  // standard output
};

// Runs `argv` (looked up on PATH) with `env` added to the environment, the
// standard input from /dev/null and the standard error to
// scratch_path("<program>.log"); waits for it.
ProgramResult run_program(const std::vector<std::string>& argv,
                          const std::vector<std::string>& env = {});

// ffmpeg: decodes `input` (raw, described by `input_format`, e.g. {"-f",
// "alaw", "-ar", "8000"}) to 16-bit mono samples.
std::vector<int16_t> ffmpeg_decode(const std::vector<uint8_t>& input,
                                   const std::vector<std::string>& input_format);
// ffmpeg: encodes 16-bit mono 8000 Hz samples with `output_format` (e.g.
// {"-c:a", "g726", "-code_size", "4", "-f", "g726"}) and returns the bytes.
std::vector<uint8_t> ffmpeg_encode(const std::vector<int16_t>& samples,
                                   const std::vector<std::string>& output_format);

// sox: `seconds` of a sine of `frequency_hz` at `amplitude` (0..1) of full
// scale, 8000 Hz mono.
std::vector<int16_t> sox_sine(double frequency_hz, double seconds, double amplitude);

// Signal-to-noise ratio of `test` against `reference` in dB, over the common
// length.
double snr_db(const std::vector<int16_t>& reference, const std::vector<int16_t>& test);

}  // namespace mediatest

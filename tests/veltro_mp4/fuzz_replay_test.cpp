// The reader's fuzz target over its seeds and a fixed set of damaged copies
// of them (every byte set to three values, cuts at every length, and
// mutations from a fixed pseudo-random sequence): deterministic, so CI runs
// the same cases every time. Sanitizers judge; a hang fails by time-out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr uint32_t kRandomCases = 3000;
constexpr uint32_t kRandomSeed = 20261214;

std::vector<std::vector<uint8_t>> seeds() {
    const char* source = std::getenv("CORVANE_SOURCE_DIR");
    const std::filesystem::path folder =
        std::filesystem::path(source ? source : ".") / "tests/veltro_mp4/fuzz/seeds";
    std::vector<std::vector<uint8_t>> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        out.push_back(test_support::read_file(entry.path()));
    return out;
}

void run(const std::vector<uint8_t>& bytes) {
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

TEST(ReaderFuzzReplay, SeedsAndTheirDamagedCopies) {
    const auto all = seeds();
    ASSERT_GE(all.size(), 3u);
    uint32_t state = kRandomSeed;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (const auto& seed : all) {
        ASSERT_FALSE(seed.empty());
        run(seed);
        for (size_t length = 0; length < seed.size(); ++length)
            run(std::vector<uint8_t>(seed.begin(), seed.begin() + long(length)));
        for (size_t at = 0; at < seed.size(); ++at) {
            for (const uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(seed[at] ^ 0x41)}) {
                auto damaged = seed;
                damaged[at] = value;
                run(damaged);
            }
        }
        for (uint32_t i = 0; i < kRandomCases; ++i) {
            auto damaged = seed;
            const uint32_t changes = 1 + next() % 8;
            for (uint32_t c = 0; c < changes; ++c)
                damaged[next() % damaged.size()] = uint8_t(next());
            run(damaged);
        }
    }
}

}  // namespace

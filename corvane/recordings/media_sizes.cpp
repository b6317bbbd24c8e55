/*
 * Turns byte counts into short size texts, dividing down to whole KB first, so a started KB is
 * dropped before the unit is chosen.
 */
#include "corvane/recordings/media_sizes.h"

#include <cinttypes>
#include <cstdio>

namespace corvane::recordings {

namespace {

constexpr uint64_t kKilo = 1024;

}  // namespace

std::string RecordingSizeText(uint64_t bytes) {
    const uint64_t kb = bytes / kKilo;
    char text[48];
    if (kb < kKilo) {
        std::snprintf(text, sizeof text, "%" PRIu64 " KB", kb);
    } else {
        // 1536 KB gives 1536 / 1024, shown as "1.50 MB".
        std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(kb) / kKilo);
    }
    return text;
}

std::string SnapshotSizeText(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIu64 " KB", bytes / kKilo);
    return text;
}

}  // namespace corvane::recordings

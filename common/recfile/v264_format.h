// Layout of the .v264 recording file (all integers little-endian u32).
//
//   0    magic "v264"              84   tag 3 text (32)
//   4    header size, 144         116   start time (s since 1970)
//   8    version (259; 258 read)  120   end time
//  12    recording mode flags     124   tag 7 value
//  16    tag 2 text (32)          128   audio sample rate, bits, channels
//  48    tag 1 text (32)          140   extension size, 64
//  80    tag 4 value              144   extension: index present, index offset
//  208   frame records: kind, size (= data length + 8), time stamp, flags, data
//  then  chunk 0xA1 {time stamp, record offset}..., chunk 0xA2 {name NUL, length, data}...
//
// Version 258 records (read only): time stamp, u8 kind, [video: flags],
// data length, data.
#pragma once

#include <cstdint>

namespace recfile::v264 {

inline constexpr uint8_t kMagic[4] = {'v', '2', '6', '4'};
inline constexpr uint32_t kHeaderSize = 144;
inline constexpr uint32_t kVersion = 259;
inline constexpr uint32_t kOldVersion = 258;
inline constexpr uint32_t kExtensionSize = 64;
inline constexpr uint32_t kFirstRecord = kHeaderSize + kExtensionSize;
inline constexpr uint32_t kRecordHeaderSize = 16;
inline constexpr uint32_t kRecordSizeBias = 8;  // size field = data length + 8
inline constexpr uint32_t kChunkIndex = 0xA1;
inline constexpr uint32_t kChunkTags = 0xA2;
inline constexpr uint32_t kIndexEntrySize = 8;
inline constexpr uint32_t kTextSize = 32;
inline constexpr uint32_t kLostKindAbove = 100;  // a larger kind means the position is lost
inline constexpr uint32_t kResyncBlock = 1024;

// Header field offsets.
inline constexpr uint32_t kOffMagic = 0;
inline constexpr uint32_t kOffHeaderSize = 4;
inline constexpr uint32_t kOffVersion = 8;
inline constexpr uint32_t kOffModeFlags = 12;
inline constexpr uint32_t kOffTag2 = 16;
inline constexpr uint32_t kOffTag1 = 48;
inline constexpr uint32_t kOffTag4 = 80;
inline constexpr uint32_t kOffTag3 = 84;
inline constexpr uint32_t kOffStartTime = 116;
inline constexpr uint32_t kOffEndTime = 120;
inline constexpr uint32_t kOffTag7 = 124;
inline constexpr uint32_t kOffSampleRate = 128;
inline constexpr uint32_t kOffBitsPerSample = 132;
inline constexpr uint32_t kOffChannels = 136;
inline constexpr uint32_t kOffExtensionSize = 140;
// Extension field offsets (from the start of the extension).
inline constexpr uint32_t kExtIndexPresent = 0;
inline constexpr uint32_t kExtIndexOffset = 4;

static_assert(kOffTag1 - kOffTag2 == kTextSize && kOffTag4 - kOffTag1 == kTextSize);
static_assert(kOffStartTime - kOffTag3 == kTextSize);
static_assert(kOffExtensionSize + 4 == kHeaderSize);
static_assert(kFirstRecord == 208);

inline constexpr uint32_t kDefaultSampleRate = 8000;
inline constexpr uint32_t kDefaultBitsPerSample = 16;
inline constexpr uint32_t kDefaultChannels = 1;

// Audio that starts this far from the last video time stamp is moved onto
// the video clock.
inline constexpr uint32_t kAudioShiftMs = 2001;

inline bool IsVideoKind(uint32_t kind) {
    return kind == 1 || (kind >= 3 && kind <= 12);
}
inline bool IsAudioKind(uint32_t kind) {
    return kind == 2 || (kind >= 51 && kind <= 55);
}
inline bool IsReadableKind(uint32_t kind) {
    return IsVideoKind(kind) || IsAudioKind(kind);
}

// Offset of the text field of tags 1 to 3, or 0.
inline uint32_t TextTagOffset(uint32_t tag) {
    switch (tag) {
        case 1:
            return kOffTag1;
        case 2:
            return kOffTag2;
        case 3:
            return kOffTag3;
        default:
            return 0;
    }
}

// Offset of the value field of tags 4 to 7, or 0.
inline uint32_t ValueTagOffset(uint32_t tag) {
    switch (tag) {
        case 4:
            return kOffTag4;
        case 5:
            return kOffStartTime;
        case 6:
            return kOffEndTime;
        case 7:
            return kOffTag7;
        default:
            return 0;
    }
}

}  // namespace recfile::v264

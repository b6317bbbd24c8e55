// Decoding real clips made by ffmpeg (libx264, testsrc), judged by ffmpeg's
// own per-picture MD5s of the same clips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/decoder/h264_decoder.h"
#include "platform/media/h264dec/h264dec.h"
#include "tests/h264/clips.h"
#include "tests/support/h264_clips.h"
#include "tools/media/annexb/annexb.h"
#include "zandor/common_names.h"
#include "zandor/zandor_video.h"

namespace {

using decoder::CH264Decoder;
using h264test::ClipSpec;
using Unit = std::span<const uint8_t>;

// Short clips: both sizes, with and without B-frames, parameter sets once or
// before every key picture, with and without delimiters, one and several
// slices per picture.
const ClipSpec kCifP{"cif_p", 352, 288, 30, 0, 12, ""};
const ClipSpec kCifB{"cif_b", 352, 288, 30, 3, 12, "repeat-headers=1:slices=3"};
const ClipSpec kHdP{"hd_p", 1280, 720, 24, 0, 12, "aud=1:repeat-headers=1"};
const ClipSpec kHdB{"hd_b", 1280, 720, 24, 2, 12, "aud=1"};

struct Clip {
    std::vector<uint8_t> bytes;
    std::vector<Unit> units;
    std::vector<std::string> reference;  // ffmpeg's MD5 per picture
};

Clip load(const ClipSpec& spec) {
    Clip clip;
    const std::string path = h264test::clip_path(spec);
    clip.bytes = annexb::read_file(path);
    clip.units = annexb::split_access_units(clip.bytes);
    clip.reference = h264test::ffmpeg_picture_md5s(path);
    return clip;
}

struct Reported {
    size_t unit;  // index of the unit whose call reported it (units.size() = flush)
    std::string md5;
    uint32_t width;
    uint32_t height;
};

struct DecodeRun {
    std::vector<Reported> pictures;
    std::vector<int> results;  // per unit, then the flush
};

void expect_packed_layout(const decoder::DecodedPicture& p) {
    EXPECT_EQ(p.y_stride, p.width);
    EXPECT_EQ(p.uv_stride, p.width / 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.y) % 16, 0u);
    EXPECT_EQ(p.u, p.y + static_cast<size_t>(p.width) * p.height);
    EXPECT_EQ(p.v, p.u + static_cast<size_t>(p.width / 2) * (p.height / 2));
}

DecodeRun decode_all(CH264Decoder& decoder, const std::vector<Unit>& units) {
    DecodeRun run;
    for (size_t i = 0; i <= units.size(); ++i) {
        decoder::DecodedPicture picture{};
        const bool flush = i == units.size();
        const int rc = flush ? decoder.Decode(nullptr, 0, &picture)
                             : decoder.Decode(units[i].data(),
                                              static_cast<uint32_t>(units[i].size()), &picture);
        run.results.push_back(rc);
        if (picture.present) {
            expect_packed_layout(picture);
            run.pictures.push_back(
                {i, h264test::picture_md5(picture), picture.width, picture.height});
        }
    }
    return run;
}

std::vector<std::string> md5s_of(const std::vector<Reported>& pictures) {
    std::vector<std::string> out;
    for (const Reported& p : pictures)
        out.push_back(p.md5);
    return out;
}

// The wrapper reports the last picture of each call, so the pictures that
// only the final flush brings out collapse into the last one of the clip.
void expect_matches_reference(const DecodeRun& run, const std::vector<std::string>& reference,
                              size_t flush_unit) {
    ASSERT_FALSE(run.pictures.empty());
    std::vector<std::string> before_flush;
    for (const Reported& p : run.pictures) {
        if (p.unit < flush_unit) before_flush.push_back(p.md5);
    }
    ASSERT_LE(before_flush.size(), reference.size());
    EXPECT_GE(before_flush.size() + 4, reference.size()) << "at most the reorder depth held back";
    EXPECT_EQ(before_flush,
              std::vector<std::string>(reference.begin(), reference.begin() + before_flush.size()));
    EXPECT_EQ(run.pictures.back().md5, reference.back());
    if (before_flush.size() == reference.size()) {
        EXPECT_EQ(run.pictures.back().unit, flush_unit - 1) << "nothing left for the flush";
    } else {
        EXPECT_EQ(run.pictures.back().unit, flush_unit);
    }
}

class ClipTest : public testing::TestWithParam<ClipSpec> {};

INSTANTIATE_TEST_SUITE_P(Clips, ClipTest, testing::Values(kCifP, kCifB, kHdP, kHdB),
                         [](const auto& info) { return std::string(info.param.name); });

// The library hands out every picture, in display order, equal to ffmpeg's.
TEST_P(ClipTest, LibraryPicturesEqualFfmpeg) {
    const Clip clip = load(GetParam());
    ASSERT_EQ(clip.units.size(), GetParam().frames) << "one access unit per picture";
    Hi264DecAttributes attributes{0, 0, 1920 / 16, 1088 / 16, 8, 16, 0, 0};
    Hi264Decoder* decoder = Hi264DecCreate(&attributes);
    ASSERT_NE(decoder, nullptr);
    std::vector<std::string> md5s;
    auto take = [&](const Hi264DecPicture& p) {
        decoder::DecodedPicture view{1,
                                     const_cast<uint8_t*>(p.y),
                                     const_cast<uint8_t*>(p.u),
                                     const_cast<uint8_t*>(p.v),
                                     p.width,
                                     p.height,
                                     p.y_stride,
                                     p.uv_stride,
                                     p.full_range};
        EXPECT_EQ(p.structure, static_cast<uint32_t>(HI264DEC_FRAME));
        md5s.push_back(h264test::picture_md5(view));
    };
    Hi264DecPicture p{};
    for (const Unit& unit : clip.units) {
        int32_t rc =
            Hi264DecFrame(decoder, unit.data(), static_cast<uint32_t>(unit.size()), 0, &p, 0);
        while (rc == HI264DEC_PICTURE) {
            take(p);
            rc = Hi264DecFrame(decoder, nullptr, 0, 0, &p, 0);
        }
        EXPECT_EQ(rc, HI264DEC_NEED_DATA);
    }
    int32_t rc;
    while ((rc = Hi264DecFrame(decoder, nullptr, 0, 0, &p, 1)) == HI264DEC_PICTURE)
        take(p);
    EXPECT_EQ(rc, HI264DEC_NO_MORE);
    EXPECT_EQ(md5s, clip.reference);
    Hi264DecDestroy(decoder);
}

TEST_P(ClipTest, WrapperPicturesEqualFfmpeg) {
    const Clip clip = load(GetParam());
    CH264Decoder decoder;
    ASSERT_TRUE(decoder.Open(1920, 1200));
    const DecodeRun run = decode_all(decoder, clip.units);
    for (int rc : run.results)
        EXPECT_EQ(rc, 1);
    for (const Reported& p : run.pictures) {
        EXPECT_EQ(p.width, GetParam().width);
        EXPECT_EQ(p.height, GetParam().height);
    }
    expect_matches_reference(run, clip.reference, clip.units.size());
}

// After a flush the decoder takes the stream again from its first key picture.
TEST_P(ClipTest, DecodesAgainAfterFlush) {
    const Clip clip = load(GetParam());
    CH264Decoder decoder;
    ASSERT_TRUE(decoder.Open(1920, 1200));
    decode_all(decoder, clip.units);
    const DecodeRun again = decode_all(decoder, clip.units);
    expect_matches_reference(again, clip.reference, clip.units.size());
}

// A held picture is the library's own planes, never written again: each
// stays as it was reported while the decoder decodes on, and after the
// decoder is gone (as a picture a window still paints). Packed pictures
// (flipped) are the decoder's buffer and are not held.
TEST_P(ClipTest, HeldPicturesStayAsReportedAfterTheDecoderMovedOn) {
    const Clip clip = load(GetParam());
    struct Held {
        decoder::DecodedPicture picture;
        decoder::PictureHold hold;
        std::string md5;
    };
    std::vector<Held> held;
    auto decoder = std::make_unique<CH264Decoder>();
    ASSERT_TRUE(decoder->Open(1920, 1200));
    for (const Unit& unit : clip.units) {
        decoder::DecodedPicture p{};
        ASSERT_EQ(decoder->DecodeDirect(unit.data(), static_cast<uint32_t>(unit.size()), &p), 1);
        if (!p.present) {
            EXPECT_FALSE(decoder->HeldPicture());
            continue;
        }
        ASSERT_TRUE(decoder->HeldPicture());
        held.push_back({p, decoder->HeldPicture(), h264test::picture_md5(p)});
    }
    EXPECT_GE(held.size() + 4, clip.reference.size()) << "at most the reorder depth held back";
    decoder.reset();
    for (size_t i = 0; i < held.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(std::find(clip.reference.begin(), clip.reference.end(), held[i].md5),
                  clip.reference.end());
        EXPECT_EQ(h264test::picture_md5(held[i].picture), held[i].md5);
    }

    CH264Decoder flipping;
    ASSERT_TRUE(flipping.Open(1920, 1200));
    flipping.SetFlipMode(decoder::kFlipVertical);
    decoder::DecodedPicture p{};
    for (size_t i = 0; i < clip.units.size() && !p.present; ++i) {
        flipping.DecodeDirect(clip.units[i].data(), static_cast<uint32_t>(clip.units[i].size()),
                              &p);
    }
    ASSERT_EQ(p.present, 1u);
    EXPECT_FALSE(flipping.HeldPicture());
}

TEST(H264Exports, DecodeThroughTheLibraryInterface) {
    const Clip clip = load(kCifP);
    void* decoder = ZKM_CreateVideoDec(1920, 1200);
    ASSERT_NE(decoder, nullptr);
    std::vector<std::string> md5s;
    for (const Unit& unit : clip.units) {
        ::DecodedPicture picture{};
        EXPECT_EQ(
            ZKM_DecodeVideo(decoder, unit.data(), static_cast<uint32_t>(unit.size()), &picture), 1);
        if (picture.present) md5s.push_back(h264test::picture_md5(picture));
    }
    EXPECT_EQ(md5s, clip.reference);
    ZKM_DestroyVideoDec(decoder);
    ::DecodedPicture picture{};
    EXPECT_EQ(ZKM_DecodeVideo(nullptr, clip.units[0].data(), 10, &picture), 0);
    ZKM_DestroyVideoDec(nullptr);
}

// The range a picture's samples use is the stream's own word
// (video_full_range_flag), and a stream that says nothing is limited.
struct RangeCase {
    const char* name;
    const char* color_range;  // what ffmpeg declares ("" says nothing)
    uint32_t full_range;
};

class RangeTest : public testing::TestWithParam<RangeCase> {};
INSTANTIATE_TEST_SUITE_P(Declared, RangeTest,
                         testing::Values(RangeCase{"Unsaid", "", 0}, RangeCase{"Tv", "tv", 0},
                                         RangeCase{"Pc", "pc", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(RangeTest, PicturesCarryTheStreamsRange) {
    test_support::ClipOptions options;
    options.frames = 3;
    options.color_range = GetParam().color_range;
    const auto units = test_support::access_units(test_support::h264_clip(options));
    CH264Decoder decoder;
    ASSERT_TRUE(decoder.Open(1920, 1200));
    int pictures = 0;
    for (const auto& unit : units) {
        for (const bool direct : {false, true}) {
            decoder::DecodedPicture p{};
            p.full_range = 7;  // overwritten by every picture
            const auto length = static_cast<uint32_t>(unit.size());
            if (direct) {
                ASSERT_EQ(decoder.DecodeDirect(unit.data(), length, &p), 1);
            } else {
                ASSERT_EQ(decoder.Decode(unit.data(), length, &p), 1);
            }
            if (!p.present) continue;
            ++pictures;
            EXPECT_EQ(p.full_range, GetParam().full_range);
        }
    }
    EXPECT_GT(pictures, 0);
}

// A 4:4:4 stream decodes, but its pictures are not 8-bit 4:2:0: the library
// says so apart from damage, every time, and hands none out.
TEST(H264Decode, FourFourFourStreamIsReportedUnsupported) {
    test_support::ClipOptions options;
    options.frames = 5;
    options.key_interval = 5;
    options.pix_fmt = "yuv444p";
    const auto units = test_support::access_units(test_support::h264_clip(options));
    CH264Decoder decoder;
    ASSERT_TRUE(decoder.Open(1920, 1200));
    int unsupported = 0;
    for (const auto& unit : units) {
        decoder::DecodedPicture p{};
        const int rc = decoder.Decode(unit.data(), static_cast<uint32_t>(unit.size()), &p);
        EXPECT_EQ(p.present, 0u);
        if (rc == 0) {
            EXPECT_EQ(decoder.LastError(), HI264DEC_UNSUPPORTED_FORMAT);
            ++unsupported;
        } else {
            EXPECT_EQ(decoder.LastError(), 0);
        }
    }
    decoder::DecodedPicture p{};
    decoder.Decode(nullptr, 0, &p);
    EXPECT_EQ(p.present, 0u);
    // Every picture that came out was refused (the last ones at the flush).
    EXPECT_GE(unsupported, 1);

    // The same decoder then takes a 4:2:0 stream again.
    const Clip clip = load(kCifP);
    const DecodeRun run = decode_all(decoder, clip.units);
    EXPECT_EQ(md5s_of(run.pictures), clip.reference);
}

// A decoder made for smaller pictures re-opens at the size the stream's
// parameter sets announce (up to kMaxReopenWidth x kMaxReopenHeight) instead
// of refusing the stream.
TEST(H264Decode, PictureLargerThanTheMaximumReopensTheDecoder) {
    const Clip clip = load(kHdP);
    CH264Decoder decoder;
    ASSERT_TRUE(decoder.Open(704, 576));
    const DecodeRun run = decode_all(decoder, clip.units);
    EXPECT_EQ(run.pictures.size(), clip.reference.size());
    EXPECT_EQ(run.results.front(), 1);
    EXPECT_GE(decoder.MaxWidth(), 1280u);
    EXPECT_GE(decoder.MaxHeight(), 720u);
}

TEST(H264Decode, SizeChangeMidStreamReportsTheNewSize) {
    const Clip small = load(kCifP);
    const Clip large = load(kHdP);
    std::vector<Unit> units = small.units;
    units.insert(units.end(), large.units.begin(), large.units.end());
    CH264Decoder decoder;
    ASSERT_TRUE(decoder.Open(1920, 1200));
    const DecodeRun run = decode_all(decoder, units);
    std::vector<std::string> expected = small.reference;
    expected.insert(expected.end(), large.reference.begin(), large.reference.end());
    EXPECT_EQ(md5s_of(run.pictures), expected);
    ASSERT_EQ(run.pictures.size(), expected.size());
    EXPECT_EQ(run.pictures[small.reference.size() - 1].width, 352u);
    EXPECT_EQ(run.pictures[small.reference.size()].width, 1280u);
    EXPECT_EQ(run.pictures[small.reference.size()].height, 720u);
}

// A stream joined after its key picture (a live stream picked up mid-way)
// shows nothing until the next key picture with its parameter sets, then
// the exact pictures.
TEST(H264Decode, JoinedMidStreamStartsAtTheNextKeyPicture) {
    const Clip clip = load(kHdP);
    const std::vector<Unit> units(clip.units.begin() + 3, clip.units.end());
    CH264Decoder decoder;
    ASSERT_TRUE(decoder.Open(1920, 1200));
    const DecodeRun run = decode_all(decoder, units);
    ASSERT_EQ(run.pictures.size(), clip.units.size() - 12);
    for (const Reported& p : run.pictures) {
        ASSERT_GE(p.unit + 3, 12u);
        EXPECT_EQ(p.md5, clip.reference[p.unit + 3]);
    }
}

// A decoder made for exactly a camera's picture size decodes that size: one
// picture per access unit, equal to ffmpeg's. Through the wrapper (which
// takes pixels) and through the library (which takes whole macroblocks).
class ExactSizeTest : public testing::TestWithParam<ClipSpec> {};

INSTANTIATE_TEST_SUITE_P(CameraSizes, ExactSizeTest,
                         testing::Values(ClipSpec{"qcif", 176, 144, 4, 0, 4, ""},
                                         ClipSpec{"cif", 352, 288, 4, 0, 4, ""},
                                         ClipSpec{"d1_704", 704, 576, 4, 0, 4, ""},
                                         ClipSpec{"d1_720", 720, 576, 4, 0, 4, ""},
                                         ClipSpec{"hd720", 1280, 720, 4, 0, 4, ""},
                                         ClipSpec{"hd1080", 1920, 1080, 4, 0, 4, ""},
                                         ClipSpec{"qhd1440", 2560, 1440, 4, 0, 4, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ExactSizeTest, WrapperAtItsOwnMaximum) {
    const ClipSpec& spec = GetParam();
    const Clip clip = load(spec);
    ASSERT_EQ(clip.units.size(), spec.frames);
    ASSERT_EQ(clip.reference.size(), spec.frames);
    CH264Decoder decoder;
    ASSERT_TRUE(decoder.Open(spec.width, spec.height));
    for (size_t i = 0; i < clip.units.size(); ++i) {
        decoder::DecodedPicture picture{};
        ASSERT_EQ(decoder.Decode(clip.units[i].data(), static_cast<uint32_t>(clip.units[i].size()),
                                 &picture),
                  1)
            << "unit " << i;
        ASSERT_EQ(picture.present, 1u) << "unit " << i;
        EXPECT_EQ(picture.width, spec.width);
        EXPECT_EQ(picture.height, spec.height);
        EXPECT_EQ(h264test::picture_md5(picture), clip.reference[i]) << "unit " << i;
    }
}

TEST_P(ExactSizeTest, LibraryAtItsOwnMacroblocks) {
    const ClipSpec& spec = GetParam();
    const Clip clip = load(spec);
    Hi264DecAttributes attributes{0, 0, (spec.width + 15) / 16, (spec.height + 15) / 16, 8, 16,
                                  0, 0};
    Hi264Decoder* decoder = Hi264DecCreate(&attributes);
    ASSERT_NE(decoder, nullptr);
    for (size_t i = 0; i < clip.units.size(); ++i) {
        Hi264DecPicture p{};
        ASSERT_EQ(Hi264DecFrame(decoder, clip.units[i].data(),
                                static_cast<uint32_t>(clip.units[i].size()), 0, &p, 0),
                  HI264DEC_PICTURE)
            << "unit " << i;
        const DecodedPicture view{1,
                                  const_cast<uint8_t*>(p.y),
                                  const_cast<uint8_t*>(p.u),
                                  const_cast<uint8_t*>(p.v),
                                  p.width,
                                  p.height,
                                  p.y_stride,
                                  p.uv_stride};
        EXPECT_EQ(h264test::picture_md5(view), clip.reference[i]) << "unit " << i;
    }
    Hi264DecDestroy(decoder);
}

struct FlipCase {
    const char* name;
    ClipSpec clip;
    uint32_t mode;
    const char* filter;
};

void PrintTo(const FlipCase& c, std::ostream* os) {
    *os << c.name;
}

class FlipTest : public testing::TestWithParam<FlipCase> {};

INSTANTIATE_TEST_SUITE_P(
    Modes, FlipTest,
    testing::Values(FlipCase{"Mirror", kCifP, decoder::kFlipHorizontal, "hflip"},
                    FlipCase{"Vertical", kCifP, decoder::kFlipVertical, "vflip"},
                    FlipCase{"Turn", kCifP, decoder::kFlipBoth, "hflip,vflip"},
                    FlipCase{"TurnWithBFrames", kHdB, decoder::kFlipBoth, "vflip,hflip"},
                    FlipCase{"UnknownModeLeavesThePicture", kCifP, 7, "null"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(FlipTest, EqualsFfmpegFilter) {
    const Clip clip = load(GetParam().clip);
    const std::vector<std::string> reference =
        h264test::ffmpeg_picture_md5s(h264test::clip_path(GetParam().clip), GetParam().filter);
    CH264Decoder decoder;
    ASSERT_TRUE(decoder.Open(1920, 1200));
    decoder.SetFlipMode(GetParam().mode);
    const DecodeRun run = decode_all(decoder, clip.units);
    expect_matches_reference(run, reference, clip.units.size());
}

// Damage to one unit of a clip without B-frames (unit k is picture k).
enum class Damage { kTruncated, kCorruptedSlice, kGarbageUnit, kZeros, kHeadersOnly };

struct DamageCase {
    const char* name;
    ClipSpec clip;
    size_t unit;  // a P picture in the first group; the next key picture is unit 12
    Damage damage;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<uint8_t> damaged(Unit unit, Damage damage, uint32_t seed) {
    std::vector<uint8_t> bytes(unit.begin(), unit.end());
    std::mt19937 random(seed);
    switch (damage) {
        case Damage::kTruncated:
            bytes.resize(bytes.size() / 2);
            break;
        case Damage::kCorruptedSlice:
            for (size_t i = bytes.size() / 3; i < bytes.size(); i += 7) {
                bytes[i] = static_cast<uint8_t>(random());
            }
            break;
        case Damage::kGarbageUnit:
            bytes = {0, 0, 0, 1, 0x41};
            for (int i = 0; i < 600; ++i)
                bytes.push_back(static_cast<uint8_t>(random()));
            break;
        case Damage::kZeros:
            bytes.assign(bytes.size(), 0);
            break;
        case Damage::kHeadersOnly: {
            // Just the start of the slice header of the picture.
            const auto nals = annexb::split_nal_units(unit);
            const annexb::NalUnit& slice = nals.back();
            const size_t offset = static_cast<size_t>(slice.bytes.data() - unit.data());
            bytes.resize(offset + 6);
            break;
        }
    }
    return bytes;
}

class DamageTest : public testing::TestWithParam<DamageCase> {};

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamageTest,
    testing::Values(DamageCase{"TruncatedCif", kCifP, 5, Damage::kTruncated},
                    DamageCase{"TruncatedHd", kHdP, 7, Damage::kTruncated},
                    DamageCase{"CorruptedCif", kCifP, 4, Damage::kCorruptedSlice},
                    DamageCase{"CorruptedHd", kHdP, 3, Damage::kCorruptedSlice},
                    DamageCase{"GarbageUnit", kCifP, 6, Damage::kGarbageUnit},
                    DamageCase{"Zeros", kHdP, 6, Damage::kZeros},
                    DamageCase{"CutSliceHeader", kCifP, 8, Damage::kHeadersOnly}),
    [](const auto& info) { return std::string(info.param.name); });

// The damaged unit reports an error, no picture built on the damage is
// shown, and the next key picture brings the exact pictures back.
TEST_P(DamageTest, ErrorThenNextKeyPictureDecodes) {
    const DamageCase& c = GetParam();
    const Clip clip = load(c.clip);
    constexpr size_t kNextKey = 12;
    ASSERT_LT(c.unit, kNextKey);
    const std::vector<uint8_t> bad = damaged(clip.units[c.unit], c.damage, 1234);
    std::vector<Unit> units = clip.units;
    units[c.unit] = bad;

    CH264Decoder decoder;
    ASSERT_TRUE(decoder.Open(1920, 1200));
    const DecodeRun run = decode_all(decoder, units);
    EXPECT_EQ(run.results[c.unit], 0) << "the damaged unit is an error";
    for (size_t i = 0; i < units.size(); ++i) {
        if (i != c.unit) {
            EXPECT_EQ(run.results[i], 1) << "unit " << i;
        }
    }
    for (const Reported& p : run.pictures) {
        ASSERT_LT(p.unit, clip.reference.size());
        EXPECT_TRUE(p.unit < c.unit || p.unit >= kNextKey)
            << "unit " << p.unit << " built on the damaged picture was shown";
        EXPECT_EQ(p.md5, clip.reference[p.unit]) << "unit " << p.unit;
    }
    size_t after_key = 0;
    for (const Reported& p : run.pictures)
        after_key += p.unit >= kNextKey;
    EXPECT_EQ(after_key, units.size() - kNextKey) << "every picture from the key picture on";
}

// With B-frames, damage mid-group still ends at the next key picture, from
// which the pictures are ffmpeg's again, in order, to the end of the clip.
TEST(H264Damage, BFrameClipRecoversAtNextKeyPicture) {
    const Clip clip = load(kCifB);
    const std::vector<uint8_t> bad = damaged(clip.units[5], Damage::kCorruptedSlice, 99);
    std::vector<Unit> units = clip.units;
    units[5] = bad;
    CH264Decoder decoder;
    ASSERT_TRUE(decoder.Open(1920, 1200));
    const DecodeRun run = decode_all(decoder, units);
    // The error shows when the damaged picture is due for display.
    EXPECT_NE(std::find(run.results.begin() + 5, run.results.begin() + 12, 0),
              run.results.begin() + 12);
    std::vector<std::string> tail;
    for (const Reported& p : run.pictures) {
        if (p.unit >= 12 && p.unit < units.size()) tail.push_back(p.md5);
    }
    ASSERT_FALSE(tail.empty());
    const std::vector<std::string>& ref = clip.reference;
    size_t start = 0;
    while (start < ref.size() && ref[start] != tail.front())
        ++start;
    ASSERT_LT(start, ref.size()) << "first picture after the key picture is not in the clip";
    EXPECT_LE(start, 12u);
    ASSERT_LE(start + tail.size(), ref.size());
    EXPECT_EQ(tail,
              std::vector<std::string>(ref.begin() + start, ref.begin() + start + tail.size()));
    EXPECT_EQ(run.pictures.back().md5, ref.back());
}

// Random bytes, cut units and units of odd lengths: no crash, and the clip
// that follows decodes exactly and without added delay (each unit gives its
// own picture), with and without a flush in between.
class GarbageTest : public testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Flush, GarbageTest, testing::Bool());

TEST_P(GarbageTest, ThenCleanStreamDecodesExactly) {
    const Clip clip = load(kCifP);
    std::mt19937 random(7);
    CH264Decoder decoder;
    ASSERT_TRUE(decoder.Open(1920, 1200));
    std::vector<std::vector<uint8_t>> garbage;
    for (int i = 0; i < 150; ++i) {
        std::vector<uint8_t> bytes(1 + random() % 2000);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        if (i % 3 == 0) {
            // Start codes and plausible NAL headers make the decoder look deeper.
            const uint8_t headers[] = {0x67, 0x68, 0x65, 0x41, 0x06};
            bytes.insert(bytes.begin(), {0, 0, 0, 1, headers[i % 5]});
        }
        if (i % 10 == 1) {
            // A real unit cut anywhere.
            const Unit unit = clip.units[random() % clip.units.size()];
            bytes.assign(unit.begin(), unit.begin() + random() % unit.size());
        }
        garbage.push_back(std::move(bytes));
    }
    for (const auto& bytes : garbage) {
        decoder::DecodedPicture picture{};
        const int rc = decoder.Decode(bytes.data(), static_cast<uint32_t>(bytes.size()), &picture);
        EXPECT_TRUE(rc == 0 || rc == 1);
        if (picture.present) expect_packed_layout(picture);
    }
    if (GetParam()) decoder.Decode(nullptr, 0, nullptr);
    const DecodeRun run = decode_all(decoder, clip.units);
    EXPECT_EQ(md5s_of(run.pictures), clip.reference);
    for (size_t i = 0; i < run.pictures.size(); ++i)
        EXPECT_EQ(run.pictures[i].unit, i);
}

}  // namespace

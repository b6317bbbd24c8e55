// CH264Decoder over a scripted decoding library: the drain loop, results,
// packing, field pairs, flips and buffer handling.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "common/decoder/h264_decoder.h"
#include "platform/media/h264dec/h264dec.h"
#include "zandor/common_names.h"

namespace {

using decoder::CH264Decoder;

// One scripted answer: the value the frame call returns and the picture it writes for the caller.
struct Step {
    int32_t result;
    Hi264DecPicture picture;
};

// What the decoder passed in one frame call. Only the presence of data is kept, not the pointer,
// so the log stays valid after the unit is gone.
struct Call {
    bool has_data;
    uint32_t length;
    uint32_t flush;
};

// The library's side of the conversation, played back step by step.
struct Script {
    // Taken from the front, one per frame call. Tests assign a new list between decodes, while the
    // call log below keeps growing over the whole test.
    std::deque<Step> steps;
    std::vector<Call> calls;
    bool refuse = false;
    Hi264DecAttributes attributes{};
    int created = 0;
    int destroyed = 0;
};

// The create call receives nothing but the attributes, so it can find the running test's script
// only through this global. The fixture sets and clears it.
Script* g_script = nullptr;

// The handle given out is the Script itself under another type, which scripted_frame casts back.
// Attributes are recorded before the refusal check, and only successful creations are counted.
Hi264Decoder* scripted_create(const Hi264DecAttributes* attributes) {
    g_script->attributes = *attributes;
    if (g_script->refuse) return nullptr;
    ++g_script->created;
    return reinterpret_cast<Hi264Decoder*>(g_script);
}

// Logs every call, including those made after the steps have run out. An empty script answers
// HI264DEC_NEED_DATA and leaves the picture record untouched, so a test with a single picture step
// needs no closing step and still sees two calls.
int32_t scripted_frame(Hi264Decoder* decoder, const uint8_t* data, uint32_t length, uint64_t,
                       Hi264DecPicture* picture, uint32_t flush) {
    Script* script = reinterpret_cast<Script*>(decoder);
    script->calls.push_back({data != nullptr, length, flush});
    if (script->steps.empty()) return HI264DEC_NEED_DATA;
    const Step step = script->steps.front();
    script->steps.pop_front();
    *picture = step.picture;
    return step.result;
}

// Reads the global and not the handle, so a decoder must be gone before the fixture clears
// g_script. Decoders local to a test body are, because the body ends before the fixture is
// destroyed.
void scripted_destroy(Hi264Decoder*) {
    ++g_script->destroyed;
}

const decoder::H264DecoderLibrary kScripted = {scripted_create, scripted_frame, scripted_destroy};

// A library that holds pictures: a hold records the number of calls made
// when it was taken (the picture of the last call is the one held).
std::vector<size_t> g_holds_taken_after;
// Both hold records are globals that outlive a test, so a test that reads them has to reset them
// first.
int g_holds_released = 0;

// The returned pointer is only a token that is not null. It is never dereferenced, and
// scripted_release ignores which hold it is given and just counts.
Hi264DecPictureHold* scripted_hold(Hi264Decoder*) {
    g_holds_taken_after.push_back(g_script->calls.size());
    return reinterpret_cast<Hi264DecPictureHold*>(&g_holds_taken_after);
}

void scripted_release(Hi264DecPictureHold*) {
    ++g_holds_released;
}

// The same three calls as kScripted plus the hold and release pair, so a test chooses whether its
// library can hold pictures by the table it passes to the decoder.
const decoder::H264DecoderLibrary kHolding = {scripted_create, scripted_frame, scripted_destroy,
                                              scripted_hold, scripted_release};

// Planes of a synthetic picture with strides wider than the picture.
struct Source {
    uint32_t width, height, y_stride, uv_stride;
    std::vector<uint8_t> y, u, v;

    // The patterns also fill the padding beyond the width, and each plane has its own step (7, 3,
    // 5). A copy that uses the wrong stride or the wrong plane therefore tends to give different
    // bytes. Values wrap at 256.
    Source(uint32_t w, uint32_t h, uint32_t ys, uint32_t uvs, uint8_t seed)
        : width(w), height(h), y_stride(ys), uv_stride(uvs) {
        y.resize(static_cast<size_t>(ys) * h);
        u.resize(static_cast<size_t>(uvs) * (h / 2));
        v.resize(u.size());
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = static_cast<uint8_t>(i * 7 + seed);
        for (size_t i = 0; i < u.size(); ++i)
            u[i] = static_cast<uint8_t>(i * 3 + seed);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<uint8_t>(i * 5 + seed + 1);
    }
    // The record points into this object's vectors, so the Source must outlive every decode that
    // plays it. For a field, height is that of the single field, not of the joined frame.
    Hi264DecPicture picture(uint32_t structure = HI264DEC_FRAME, uint32_t full_range = 0) const {
        return {y.data(), u.data(),  v.data(),  width,     height,
                y_stride, uv_stride, structure, full_range};
    }
    uint8_t y_at(uint32_t row, uint32_t x) const { return y[row * y_stride + x]; }
    uint8_t u_at(uint32_t row, uint32_t x) const { return u[row * uv_stride + x]; }
    uint8_t v_at(uint32_t row, uint32_t x) const { return v[row * uv_stride + x]; }
};

// Installs its own script for the length of one test. Each test gets a new fixture object, so
// steps, calls and counters start out empty.
class WrapperTest : public testing::Test {
protected:
    WrapperTest() { g_script = &script; }
    ~WrapperTest() override { g_script = nullptr; }

    // Feeds a fixed six-byte unit. Its content does not matter to the scripted library, which
    // looks only at whether there is data, at the length and at the flush flag.
    int decode(CH264Decoder& decoder, decoder::DecodedPicture* picture) {
        static const uint8_t kUnit[] = {0, 0, 0, 1, 0x65, 0x88};
        return decoder.Decode(kUnit, sizeof kUnit, picture);
    }

    Script script;
};

TEST_F(WrapperTest, OpenPassesTheAttributeWordsAndCloseDestroysOnce) {
    {
        CH264Decoder decoder(kScripted);
        ASSERT_TRUE(decoder.Open(1920, 1200));
        // The third and fourth words are the size in macroblocks: 1920 / 16 = 120 and 1200 / 16 =
        // 75.
        const Hi264DecAttributes expected{0, 0, 120, 75, 8, 16, 0, 0};
        EXPECT_EQ(std::memcmp(&script.attributes, &expected, sizeof expected), 0);
    }
    // Checked after the inner scope, because the decoder's destructor is what has to close the
    // library handle here.
    EXPECT_EQ(script.created, 1);
    EXPECT_EQ(script.destroyed, 1);
}

// The size words are whole macroblocks that cover the size asked for.
TEST_F(WrapperTest, SizeRoundsUpToWholeMacroblocks) {
    struct Row {
        uint32_t width, height, width_mbs, height_mbs;
    };
    // 1080 / 16 = 67.5 gives 68, while 1281 and 721 are one pixel past a multiple of 16 and give
    // 81 and 46. The 1x1 row shows that the result does not fall to zero.
    for (const Row& row : {Row{1920, 1080, 120, 68}, Row{176, 144, 11, 9}, Row{720, 576, 45, 36},
                           Row{1281, 721, 81, 46}, Row{1, 1, 1, 1}}) {
        CH264Decoder decoder(kScripted);
        ASSERT_TRUE(decoder.Open(row.width, row.height));
        EXPECT_EQ(script.attributes.max_width_mbs, row.width_mbs) << row.width;
        EXPECT_EQ(script.attributes.max_height_mbs, row.height_mbs) << row.height;
    }
}

TEST_F(WrapperTest, RefusedCreationDecodesNothingAndLeavesTheRecord) {
    script.refuse = true;
    CH264Decoder decoder(kScripted);
    EXPECT_FALSE(decoder.Open(1920, 1200));
    decoder::DecodedPicture picture;
    // Filling the record with a pattern makes a stray write to any field show up in the byte
    // comparison below.
    std::memset(&picture, 0xAB, sizeof picture);
    decoder::DecodedPicture before = picture;
    // A decoder without a library still returns 1, for a unit and for a flush alike, so the return
    // value alone does not tell the caller that opening failed.
    EXPECT_EQ(decode(decoder, &picture), 1);
    EXPECT_EQ(decoder.Decode(nullptr, 0, &picture), 1);
    EXPECT_EQ(std::memcmp(&picture, &before, sizeof picture), 0);
    EXPECT_TRUE(script.calls.empty());
}

struct PackCase {
    uint32_t width, height, y_stride, uv_stride;
};

void PrintTo(const PackCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height << " strides " << c.y_stride << "/" << c.uv_stride;
}

// Takes the parameter through WithParamInterface because WrapperTest already derives from
// testing::Test, and TestWithParam would bring in that base a second time.
class PackTest : public WrapperTest, public testing::WithParamInterface<PackCase> {};

// Covers strides wider than the picture, strides equal to it, and a 4x2 picture whose strides are
// many times its width.
INSTANTIATE_TEST_SUITE_P(Strides, PackTest,
                         testing::Values(PackCase{704, 576, 768, 384}, PackCase{704, 576, 704, 352},
                                         PackCase{352, 288, 416, 224}, PackCase{4, 2, 32, 32}));

// Whatever the library's strides, the picture comes out packed: Y stride =
// width, UV stride = width / 2, planes back to back, 16-byte aligned.
TEST_P(PackTest, PicturesArePacked) {
    const PackCase c = GetParam();
    const Source src(c.width, c.height, c.y_stride, c.uv_stride, 9);
    script.steps = {{HI264DEC_PICTURE, src.picture()}};
    CH264Decoder decoder(kScripted);
    ASSERT_TRUE(decoder.Open(1920, 1200));
    decoder::DecodedPicture p{};
    ASSERT_EQ(decode(decoder, &p), 1);
    ASSERT_EQ(p.present, 1u);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.y_stride, c.width);
    EXPECT_EQ(p.uv_stride, c.width / 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.y) % 16, 0u);
    // For 704x576, U starts 405504 bytes after Y, and V another 352 * 288 = 101376 bytes after U.
    EXPECT_EQ(p.u, p.y + c.width * c.height);
    EXPECT_EQ(p.v, p.u + (c.width / 2) * (c.height / 2));
    for (uint32_t row = 0; row < c.height; ++row) {
        for (uint32_t x = 0; x < c.width; ++x) {
            ASSERT_EQ(p.y[row * c.width + x], src.y_at(row, x)) << row << "," << x;
        }
    }
    for (uint32_t row = 0; row < c.height / 2; ++row) {
        for (uint32_t x = 0; x < c.width / 2; ++x) {
            ASSERT_EQ(p.u[row * (c.width / 2) + x], src.u_at(row, x));
            ASSERT_EQ(p.v[row * (c.width / 2) + x], src.v_at(row, x));
        }
    }
}

// Every ready picture is drained, the caller gets the last; the drain calls
// carry no data and the unit's flush flag.
TEST_F(WrapperTest, DrainsEveryPictureAndReportsTheLast) {
    const Source first(64, 32, 64, 32, 1);
    const Source second(64, 32, 64, 32, 2);
    script.steps = {{HI264DEC_PICTURE, first.picture()},
                    {HI264DEC_PICTURE, second.picture()},
                    {HI264DEC_NEED_DATA, {}}};
    CH264Decoder decoder(kScripted);
    ASSERT_TRUE(decoder.Open(1920, 1200));
    decoder::DecodedPicture p{};
    EXPECT_EQ(decode(decoder, &p), 1);
    ASSERT_EQ(p.present, 1u);
    // The seeds tell the pictures apart: byte 5 is 5 * 7 + 2 = 37 in the second and 36 in the
    // first.
    EXPECT_EQ(p.y[5], second.y_at(0, 5));
    // One call carries the unit, the second fetches the other picture, and the third gets the
    // need-data answer that ends the drain.
    ASSERT_EQ(script.calls.size(), 3u);
    EXPECT_TRUE(script.calls[0].has_data);
    EXPECT_EQ(script.calls[0].flush, 0u);
    EXPECT_FALSE(script.calls[1].has_data);
    EXPECT_EQ(script.calls[1].length, 0u);
    EXPECT_EQ(script.calls[2].flush, 0u);
}

// The hold on a direct picture is taken while it is the library's last
// handed out (before the draining call lets go of it), only for direct
// unflipped pictures, and released once, whoever drops it last.
TEST_F(WrapperTest, DirectPictureIsHeldBeforeTheDrainLetsGoOfIt) {
    g_holds_taken_after.clear();
    g_holds_released = 0;
    const Source first(64, 32, 64, 32, 1);
    const Source second(64, 32, 64, 32, 2);
    static const uint8_t kUnit[] = {0, 0, 0, 1, 0x65, 0x88};
    script.steps = {{HI264DEC_PICTURE, first.picture()},
                    {HI264DEC_PICTURE, second.picture()},
                    {HI264DEC_NEED_DATA, {}}};
    // Declared outside the decoder's scope so that it can be the last owner of the hold after the
    // decoder is gone.
    decoder::PictureHold kept;
    {
        CH264Decoder decoder(kHolding);
        ASSERT_TRUE(decoder.Open(1920, 1200));
        decoder::DecodedPicture p{};
        ASSERT_EQ(decoder.DecodeDirect(kUnit, sizeof kUnit, &p), 1);
        ASSERT_EQ(p.present, 1u);
        // A direct picture points at the library's own plane, not at a packed copy, which is why
        // it needs a hold at all.
        EXPECT_EQ(p.y, second.y.data());
        // Each hold is taken right after the call that delivered its picture. Taken one drain call
        // later, the entries would read 2 and 3, and the library would already have moved on.
        EXPECT_EQ(g_holds_taken_after, (std::vector<size_t>{1, 2}));
        EXPECT_EQ(g_holds_released, 1) << "the first picture's hold went with it";
        kept = decoder.HeldPicture();
        ASSERT_TRUE(kept);

        // Packed pictures (Decode, or flipped) are the decoder's and not held.
        script.steps = {{HI264DEC_PICTURE, first.picture()}};
        ASSERT_EQ(decoder.Decode(kUnit, sizeof kUnit, &p), 1);
        EXPECT_FALSE(decoder.HeldPicture());
        script.steps = {{HI264DEC_PICTURE, first.picture()}};
        decoder.SetFlipMode(decoder::kFlipBoth);
        ASSERT_EQ(decoder.DecodeDirect(kUnit, sizeof kUnit, &p), 1);
        EXPECT_FALSE(decoder.HeldPicture());
        // Still the two holds from the first decode: neither the packed nor the flipped picture
        // asked for one.
        EXPECT_EQ(g_holds_taken_after.size(), 2u);
    }
    // The only release so far is that of the first picture. The decoder has dropped its share of
    // the second, but the copy in kept still owns it.
    EXPECT_EQ(g_holds_released, 1) << "held beyond the decoder";
    kept.reset();
    EXPECT_EQ(g_holds_released, 2);

    CH264Decoder without(kScripted);
    ASSERT_TRUE(without.Open(1920, 1200));
    script.steps = {{HI264DEC_PICTURE, first.picture()}};
    decoder::DecodedPicture p{};
    ASSERT_EQ(without.DecodeDirect(kUnit, sizeof kUnit, &p), 1);
    EXPECT_EQ(p.present, 1u);
    EXPECT_FALSE(without.HeldPicture()) << "a library without holds";
}

TEST_F(WrapperTest, FlushDrainsWithTheFlushFlagUntilNothingFurther) {
    const Source src(64, 32, 64, 32, 3);
    // HI264DEC_NO_MORE ends a flush the way HI264DEC_NEED_DATA ends an ordinary drain. Null data
    // with length zero is what asks for the flush.
    script.steps = {{HI264DEC_PICTURE, src.picture()}, {HI264DEC_NO_MORE, {}}};
    CH264Decoder decoder(kScripted);
    ASSERT_TRUE(decoder.Open(1920, 1200));
    decoder::DecodedPicture p{};
    EXPECT_EQ(decoder.Decode(nullptr, 0, &p), 1);
    EXPECT_EQ(p.present, 1u);
    ASSERT_EQ(script.calls.size(), 2u);
    EXPECT_EQ(script.calls[0].flush, 1u);
    EXPECT_EQ(script.calls[1].flush, 1u);
}

TEST_F(WrapperTest, ErrorAfterAPictureReturnsZeroAndKeepsThePicture) {
    const Source src(64, 32, 64, 32, 4);
    script.steps = {{HI264DEC_PICTURE, src.picture()}, {HI264DEC_UNSUPPORTED_FORMAT, {}}};
    CH264Decoder decoder(kScripted);
    ASSERT_TRUE(decoder.Open(1920, 1200));
    decoder::DecodedPicture p{};
    // Zero reports the failure, yet the record already holds the picture from the step before, so
    // callers have to look at present even when the result is zero.
    EXPECT_EQ(decode(decoder, &p), 0);
    EXPECT_EQ(p.present, 1u);
    EXPECT_EQ(p.width, 64u);
    // The library's word stays readable until the next call.
    EXPECT_EQ(decoder.LastError(), HI264DEC_UNSUPPORTED_FORMAT);
    script.steps = {{HI264DEC_NEED_DATA, {}}};
    EXPECT_EQ(decode(decoder, &p), 1);
    EXPECT_EQ(decoder.LastError(), 0);
}

// The range of the library's picture reaches the record: packed, direct
// and joined from fields.
TEST_F(WrapperTest, PicturesKeepTheLibrarysRange) {
    const Source frame(64, 32, 64, 32, 1);
    const Source top(704, 288, 768, 384, 6);
    const Source bottom(704, 288, 768, 384, 7);
    static const uint8_t kUnit[] = {0, 0, 0, 1, 0x65, 0x88};
    for (const uint32_t full : {0u, 1u}) {
        CH264Decoder decoder(kScripted);
        ASSERT_TRUE(decoder.Open(1920, 1200));
        decoder::DecodedPicture p{};
        // Preset to the opposite of the expected value, so a path that leaves the field unwritten
        // fails the check. The same is done before each of the three decodes.
        p.full_range = 1 - full;
        script.steps = {{HI264DEC_PICTURE, frame.picture(HI264DEC_FRAME, full)}};
        ASSERT_EQ(decode(decoder, &p), 1);
        EXPECT_EQ(p.full_range, full);
        p.full_range = 1 - full;
        script.steps = {{HI264DEC_PICTURE, frame.picture(HI264DEC_FRAME, full)}};
        ASSERT_EQ(decoder.DecodeDirect(kUnit, sizeof kUnit, &p), 1);
        EXPECT_EQ(p.full_range, full);
        p.full_range = 1 - full;
        // Both fields arrive within one decode here, and the height of 576 (2 * 288) confirms that
        // the range was read from a joined frame.
        script.steps = {{HI264DEC_PICTURE, top.picture(HI264DEC_FIRST_FIELD, full)},
                        {HI264DEC_PICTURE, bottom.picture(HI264DEC_SECOND_FIELD, full)}};
        ASSERT_EQ(decode(decoder, &p), 1);
        ASSERT_EQ(p.height, 576u);
        EXPECT_EQ(p.full_range, full);
    }
}

TEST_F(WrapperTest, PictureWithoutChromaIsSkippedAndTheDrainGoesOn) {
    const Source src(64, 32, 64, 32, 5);
    Hi264DecPicture no_chroma = src.picture();
    // Only V is missing, which is enough to make the picture unusable.
    no_chroma.v = nullptr;
    script.steps = {{HI264DEC_PICTURE, no_chroma}};
    CH264Decoder decoder(kScripted);
    ASSERT_TRUE(decoder.Open(1920, 1200));
    decoder::DecodedPicture p{};
    EXPECT_EQ(decode(decoder, &p), 1);
    EXPECT_EQ(p.present, 0u);
    // The second call finds the script empty, which shows that the skipped picture did not stop
    // the drain.
    EXPECT_EQ(script.calls.size(), 2u);
}

TEST_F(WrapperTest, FlipModeThreeTurnsA4x2PictureHalfway) {
    const uint8_t y[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t u[] = {10, 11};
    const uint8_t v[] = {20, 21};
    // Strides equal the plane widths, so a half turn is a plain reversal of each plane: luma 1 to
    // 8 comes out as 8 to 1, and the single chroma row 10, 11 as 11, 10.
    script.steps = {{HI264DEC_PICTURE, {y, u, v, 4, 2, 4, 2, HI264DEC_FRAME, 0}}};
    CH264Decoder decoder(kScripted);
    ASSERT_TRUE(decoder.Open(1920, 1200));
    decoder.SetFlipMode(decoder::kFlipBoth);
    decoder::DecodedPicture p{};
    ASSERT_EQ(decode(decoder, &p), 1);
    ASSERT_EQ(p.present, 1u);
    EXPECT_EQ(std::vector<uint8_t>(p.y, p.y + 8), (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(std::vector<uint8_t>(p.u, p.u + 2), (std::vector<uint8_t>{11, 10}));
    EXPECT_EQ(std::vector<uint8_t>(p.v, p.v + 2), (std::vector<uint8_t>{21, 20}));
}

// A field pair gives one frame of twice the field height, on the second
// field only.
TEST_F(WrapperTest, FieldPairGivesOneFrameOnTheSecondField) {
    // At 704 pixels these fields are wide enough for the deinterlacer, unlike the 64-pixel ones in
    // NarrowFieldsAreWoven.
    const Source top(704, 288, 768, 384, 6);
    const Source bottom(704, 288, 768, 384, 7);
    CH264Decoder decoder(kScripted);
    ASSERT_TRUE(decoder.Open(1920, 1200));
    decoder::DecodedPicture p{};
    script.steps = {{HI264DEC_PICTURE, top.picture(HI264DEC_FIRST_FIELD)}};
    ASSERT_EQ(decode(decoder, &p), 1);
    // The first field decodes without error but gives no picture yet. The decoder has to carry it
    // over to the next Decode call, so both calls use the same object.
    EXPECT_EQ(p.present, 0u);
    script.steps = {{HI264DEC_PICTURE, bottom.picture(HI264DEC_SECOND_FIELD)}};
    ASSERT_EQ(decode(decoder, &p), 1);
    ASSERT_EQ(p.present, 1u);
    EXPECT_EQ(p.width, 704u);
    EXPECT_EQ(p.height, 576u);
    EXPECT_EQ(p.y_stride, 704u);
    EXPECT_EQ(p.uv_stride, 352u);
    EXPECT_EQ(p.u, p.y + 704 * 576);
    EXPECT_EQ(p.v, p.u + 352 * 288);
    // The first field's rows are kept; its chroma rows are doubled.
    EXPECT_EQ(p.y[4 * 704 + 100], top.y_at(2, 100));
    // Output chroma rows 4 and 5 both come from field row 2, since 4 / 2 and 5 / 2 are both 2 in
    // whole numbers.
    EXPECT_EQ(p.u[5 * 352 + 17], top.u_at(2, 17));
    EXPECT_EQ(p.v[4 * 352 + 17], top.v_at(2, 17));
}

// Fields too narrow for the deinterlacer are woven: first field on the even
// rows, second on the odd rows.
TEST_F(WrapperTest, NarrowFieldsAreWoven) {
    const Source top(64, 16, 80, 48, 8);
    const Source bottom(64, 16, 80, 48, 9);
    CH264Decoder decoder(kScripted);
    ASSERT_TRUE(decoder.Open(1920, 1200));
    decoder::DecodedPicture p{};
    script.steps = {{HI264DEC_PICTURE, top.picture(HI264DEC_FIRST_FIELD)},
                    {HI264DEC_PICTURE, bottom.picture(HI264DEC_SECOND_FIELD)}};
    ASSERT_EQ(decode(decoder, &p), 1);
    ASSERT_EQ(p.present, 1u);
    ASSERT_EQ(p.height, 32u);
    // Output row 7, for example, is row 3 of the second field. The source strides (80 and 48) are
    // wider than the picture, so the weave has to skip the padding too.
    for (uint32_t row = 0; row < 32; ++row) {
        const Source& field = row % 2 == 0 ? top : bottom;
        for (uint32_t x = 0; x < 64; ++x)
            ASSERT_EQ(p.y[row * 64 + x], field.y_at(row / 2, x));
    }
    for (uint32_t row = 0; row < 16; ++row) {
        const Source& field = row % 2 == 0 ? top : bottom;
        for (uint32_t x = 0; x < 32; ++x)
            ASSERT_EQ(p.u[row * 32 + x], field.u_at(row / 2, x));
    }
}

// Frames, then fields of the same size (which need twice the buffer), then
// a larger frame: every change gets a buffer that fits (AddressSanitizer
// watches the copies).
TEST_F(WrapperTest, BufferFollowsSizeAndKindChanges) {
    // With 4:2:0 chroma the frame takes 256 * 64 * 3 / 2 = 24576 bytes. The joined fields take
    // 49152 at the same reported picture size, so comparing width and height alone would keep a
    // buffer that is too small.
    const Source frame(256, 64, 256, 128, 10);
    const Source field(256, 64, 256, 128, 11);
    const Source large(704, 576, 704, 352, 12);
    CH264Decoder decoder(kScripted);
    ASSERT_TRUE(decoder.Open(1920, 1200));
    decoder::DecodedPicture p{};
    script.steps = {{HI264DEC_PICTURE, frame.picture()}};
    ASSERT_EQ(decode(decoder, &p), 1);
    EXPECT_EQ(p.height, 64u);
    script.steps = {{HI264DEC_PICTURE, field.picture(HI264DEC_FIRST_FIELD)},
                    {HI264DEC_PICTURE, field.picture(HI264DEC_SECOND_FIELD)}};
    ASSERT_EQ(decode(decoder, &p), 1);
    EXPECT_EQ(p.height, 128u);
    script.steps = {{HI264DEC_PICTURE, large.picture()}};
    ASSERT_EQ(decode(decoder, &p), 1);
    EXPECT_EQ(p.width, 704u);
    EXPECT_EQ(p.height, 576u);
    // This is the last luma byte of the large picture, so the copy must have reached the end of
    // the plane.
    EXPECT_EQ(p.y[704 * 575 + 703], large.y_at(575, 703));
}

// Without a record there is nowhere to report the picture, but the library must still be drained:
// one call for the unit and one that finds nothing further.
TEST_F(WrapperTest, NullRecordStillDecodes) {
    const Source src(64, 32, 64, 32, 13);
    script.steps = {{HI264DEC_PICTURE, src.picture()}};
    CH264Decoder decoder(kScripted);
    ASSERT_TRUE(decoder.Open(1920, 1200));
    EXPECT_EQ(decode(decoder, nullptr), 1);
    EXPECT_EQ(script.calls.size(), 2u);
}

// A record whose strides do not cover its width is not copied from.
TEST_F(WrapperTest, ImplausibleLibraryRecordGivesNoPicture) {
    const Source src(64, 32, 64, 32, 14);
    Hi264DecPicture bad = src.picture();
    // A stride of 16 cannot hold rows of 64 pixels. The decode still returns 1, and the picture is
    // left out in the same way as one without chroma.
    bad.y_stride = 16;
    script.steps = {{HI264DEC_PICTURE, bad}};
    CH264Decoder decoder(kScripted);
    ASSERT_TRUE(decoder.Open(1920, 1200));
    decoder::DecodedPicture p{};
    EXPECT_EQ(decode(decoder, &p), 1);
    EXPECT_EQ(p.present, 0u);
}

}  // namespace

// Reading skin files made by the test writer: layout, placeholder and copy
// rules, damaged sections, and the store's all-or-nothing load.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <QString>
#include <vector>

#include "glimra/dib_image.h"
#include "glimra/face_text.h"
#include "glimra/report_sink.h"
#include "glimra/skin_store.h"
#include "tests/support/files.h"
#include "tools/glimra_demo/bsk_writer.h"

namespace {

using glimra::SkinStore;
using glimra_test::Bytes;
using glimra_test::SkinSpec;

// Skins are described as a SkinSpec, turned into a stream, packed by the test writer and handed to
// the SkinStore singleton, whose elements are then compared with what was written. The fixture's
// report sink gathers the messages a load produces. The store outlives each test, so a test that
// looks at elements first loads its own skin. Distinct sizes, colours and tail values serve as
// markers: a reader that loses its place shows up as a wrong marker further on.
constexpr size_t kMinimalStreamBytes = 3693;

// Collects what the engine would show in message boxes.
class ReportLog : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda holds the fixture's address, so it may stay installed only while the fixture
        // lives; TearDown swaps in an empty sink.
        glimra::set_report_sink([this](const QString& t) { reports.push_back(t); });
    }
    void TearDown() override { glimra::set_report_sink({}); }

    // Level and strategy reach only the compressor, so the same spec can be packed in different
    // ways and must still read back the same.
    glimra::LoadResult load(const SkinSpec& spec, int level = Z_DEFAULT_COMPRESSION,
                            int strategy = Z_DEFAULT_STRATEGY) {
        const Bytes file = glimra_test::container(glimra_test::skin_stream(spec), level, strategy);
        return SkinStore::instance().loadBytes(file);
    }

    std::vector<QString> reports;
};

// The colour is 0x00RRGGBB: 0x00112233 is later read back as qRgb(0x11, 0x22, 0x33).
Bytes bmp(int w, int h, uint32_t colour = 0x00336699) {
    glimra_test::BmpSpec s;
    s.width = w;
    s.height = h;
    s.solid = colour;
    return glimra_test::bmp_file(s);
}

// Type 30 has no built-in element, so types 1 to 29 take ordinals 0 to 28 and type 31 closes the
// gap with 29. Callers skip 30, which would otherwise share 29.
int builtin_ordinal(int type) {
    return type < 30 ? type - 1 : 29;
}

TEST(SkinStreamTest, MinimalSkinHasTheDocumentedSize) {
    EXPECT_EQ(glimra_test::skin_stream(SkinSpec{}).size(), kMinimalStreamBytes);
}

TEST_F(ReportLog, MinimalSkinLoadsWithEveryPictureAPlaceholder) {
    ASSERT_EQ(load(SkinSpec{}), glimra::LoadResult::ok);
    const SkinStore& store = SkinStore::instance();
    EXPECT_TRUE(store.loaded());
    EXPECT_EQ(store.extraCount(), 0u);
    for (int type = 1; type <= 31; ++type) {
        const glimra::SkinElement* e = store.builtin(type);
        // Type 30 exists only as an extra, such as {9, 30} in the compression test, so the
        // built-in lookup must give null here.
        if (type == 30) {
            EXPECT_EQ(e, nullptr);
            continue;
        }
        ASSERT_NE(e, nullptr) << type;
        for (int g = 0; g < e->groupCount(); ++g)
            for (int s = 0; s < e->groupStates(g); ++s) {
                // A placeholder is 10 pixels wide and high and reports supplied() as false, which
                // is how it differs from a picture that came with the file.
                EXPECT_EQ(e->group(g, s).width(), 10) << type;
                EXPECT_FALSE(e->group(g, s).supplied());
            }
        for (int i = 0; i < e->singleCount(); ++i)
            EXPECT_EQ(e->single(i).height(), 10) << type;
    }
    EXPECT_TRUE(reports.empty());
}

// Every element's tail is unique, so a body read one byte too long or too
// short shows in every element after it.
class EveryCompression : public ReportLog, public ::testing::WithParamInterface<int> {};

TEST_P(EveryCompression, EveryElementReadsItsOwnTail) {
    SkinSpec spec;
    // The widths run from 7 for type 1 to 37 for type 31, so two elements can't swap pictures
    // unnoticed.
    for (int type = 1; type <= 31; ++type)
        if (type != 30) spec.pictures[{type, 0}] = bmp(6 + type, 5);
    spec.pictures[{4, 39}] = bmp(3, 7);  // the scroll bar's G7 in state 4
    // The keys are out of numeric order on purpose of the check below: tails are numbered by
    // position in the file, not by key.
    spec.extras = {{7, 1}, {8, 9}, {9, 30}, {3, 4}};
    // Z_FIXED is a strategy, yet it shares the int parameter with the levels. Its value 4 would
    // also pass as a level, so it is replaced by the default level here and used as the strategy
    // below.
    const int level = GetParam() == Z_FIXED ? Z_DEFAULT_COMPRESSION : GetParam();
    const int strategy = GetParam() == Z_FIXED ? Z_FIXED : Z_DEFAULT_STRATEGY;
    ASSERT_EQ(load(spec, level, strategy), glimra::LoadResult::ok);

    const SkinStore& store = SkinStore::instance();
    for (int type = 1; type <= 31; ++type) {
        if (type == 30) continue;
        const glimra::SkinElement* e = store.builtin(type);
        ASSERT_NE(e, nullptr);
        // For type 31 the ordinal is 29, so the corner size must be 30; for type 9 it is 8 and the
        // corner size 9.
        const int ordinal = builtin_ordinal(type);
        EXPECT_EQ(e->tail().textColor, glimra_test::tail_text_colour(ordinal)) << type;
        EXPECT_EQ(e->tail().backColor, glimra_test::tail_text_colour(ordinal) + 5) << type;
        EXPECT_EQ(e->tail().cornerSize, ordinal + 1) << type;
    }
    EXPECT_EQ(store.builtin(1)->group(0, 0).width(), 7);
    EXPECT_EQ(store.builtin(4)->group(7, 4).width(), 3);
    // The writer numbers these values by type and index, 3000 and 3001 for type 3 and 14001 for
    // type 14, so a shifted read gives a visibly wrong number.
    EXPECT_EQ(store.builtin(3)->value(0), 3000);
    EXPECT_EQ(store.builtin(3)->value(1), 3001);
    EXPECT_EQ(store.builtin(14)->value(1), 14001);
    const auto* frame = store.builtinAs<glimra::FrameElement>(9);
    ASSERT_NE(frame, nullptr);
    for (int v = 0; v < 10; ++v)
        EXPECT_EQ(frame->value(v), 900 + v);
    EXPECT_EQ(frame->byte(0), 14);
    // The saved border has the same number as value(3), 900 + 3.
    EXPECT_EQ(frame->savedBorder(3), 903);
    EXPECT_EQ(frame->face(), "A");
    // Extras continue the tail numbering at 100 in file order: key 7 has 100, key 8 has 101, key 9
    // has 102 and key 3 has 103.
    int extra_ordinal = 100;
    for (auto [key, type] : std::vector<std::pair<int, int>>{{7, 1}, {8, 9}, {9, 30}, {3, 4}}) {
        const glimra::SkinElement* e = store.findElement(key, type);
        ASSERT_NE(e, nullptr) << key;
        EXPECT_EQ(e->tail().textColor, glimra_test::tail_text_colour(extra_ordinal++));
    }
}

// Level 0 gives stored blocks, the default level normally gives dynamic Huffman codes, and Z_FIXED
// forces the fixed codes, so the inflater meets the different deflate block kinds.
INSTANTIATE_TEST_SUITE_P(Levels, EveryCompression,
                         ::testing::Values(0, Z_DEFAULT_COMPRESSION, Z_FIXED));

TEST_F(ReportLog, ExtrasAreFoundByKeyAndType) {
    SkinSpec spec;
    spec.extras = {{7, 1}};
    ASSERT_EQ(load(spec), glimra::LoadResult::ok);
    SkinStore& store = SkinStore::instance();
    EXPECT_NE(store.findElement(7, 1), nullptr);
    // Key and type must both match; the key alone finds nothing.
    EXPECT_EQ(store.findElement(7, 9), nullptr);
    // A key belongs to one element whatever its type, so key 7 can't be taken again for type 3.
    // Type 32 is refused because types end at 31. Neither attempt may change the count checked
    // below.
    EXPECT_EQ(store.createElement(7, 3), nullptr);
    EXPECT_EQ(store.createElement(5, 32), nullptr);
    EXPECT_EQ(store.extraCount(), 1u);

    // A second skin with fewer extras leaves none of the first findable.
    ASSERT_EQ(load(SkinSpec{}), glimra::LoadResult::ok);
    EXPECT_EQ(store.findElement(7, 1), nullptr);
}

TEST_F(ReportLog, AFailedLoadLeavesThePreviousSkin) {
    SkinSpec first;
    first.pictures[{1, 0}] = bmp(20, 12);
    first.extras = {{4, 1}};
    // This good skin is the baseline; its 20-pixel picture and its key 4 must survive the three
    // failures.
    ASSERT_EQ(load(first), glimra::LoadResult::ok);

    SkinSpec duplicate;
    duplicate.pictures[{1, 0}] = bmp(30, 30);
    // Two extras with key 7 make the file damaged even though their types differ.
    duplicate.extras = {{7, 1}, {7, 2}};
    SkinSpec bad_type;
    bad_type.extras = {{1, 32}};
    SkinSpec short_stream;  // ends inside the last extra's tail
    short_stream.extras = {{2, 1}};
    Bytes cut = glimra_test::skin_stream(short_stream);
    // Only the last three bytes go, so the failure comes after the built-in elements have been
    // read. A store that filled itself while reading would already have lost the first skin.
    cut.resize(cut.size() - 3);

    SkinStore& store = SkinStore::instance();
    EXPECT_EQ(load(duplicate), glimra::LoadResult::damaged);
    EXPECT_EQ(load(bad_type), glimra::LoadResult::damaged);
    EXPECT_EQ(store.loadBytes(glimra_test::container(cut, 6, Z_DEFAULT_STRATEGY)),
              glimra::LoadResult::damaged);
    // A width of 30 would mean that the duplicate skin's picture had got through before its extras
    // were refused.
    EXPECT_EQ(store.builtin(1)->group(0, 0).width(), 20);
    EXPECT_NE(store.findElement(4, 1), nullptr);
    EXPECT_EQ(store.findElement(7, 1), nullptr);
    // One report for each failed load; the good load adds none.
    EXPECT_EQ(reports.size(), 3u);
}

TEST_F(ReportLog, AbsentPicturesCopyTheirReference) {
    SkinSpec spec;
    spec.pictures[{1, 0}] = bmp(12, 9, 0x00112233);  // G0 state 0
    spec.pictures[{3, 6}] = bmp(8, 3, 0x00445566);   // S1; S2 (slot 7) is absent
    ASSERT_EQ(load(spec), glimra::LoadResult::ok);
    const SkinStore& store = SkinStore::instance();
    // States 1 to 4 were not written, so they must show the 12x9 picture of state 0 and not a
    // 10x10 placeholder.
    for (int state = 1; state < 5; ++state) {
        const glimra::SkinBitmap& b = store.builtin(1)->group(0, state);
        EXPECT_EQ(b.image().size(), QSize(12, 9));
        EXPECT_EQ(b.image().pixel(3, 3), qRgb(0x11, 0x22, 0x33));
    }
    const glimra::SkinElement* combo = store.builtin(3);
    EXPECT_EQ(combo->single(2).image().size(), QSize(8, 3));  // a copy of S1, not of G0
    EXPECT_EQ(combo->single(2).image().pixel(0, 0), qRgb(0x44, 0x55, 0x66));
    // S0 is a plain section: absent means a placeholder.
    EXPECT_FALSE(combo->single(0).supplied());
}

// A bitmap beyond the side limit is refused as a picture, but its bytes are
// passed over, so the rest of the skin is read from the right place.
TEST_F(ReportLog, BitmapsBeyondTheSideLimitAreSkippedWhole) {
    // One size breaks the limit by width and the other by height, so a check of a single side
    // would not pass.
    for (const QSize big : {QSize(20000, 2), QSize(1, 20000)}) {
        SkinSpec spec;
        spec.pictures[{1, 0}] = bmp(big.width(), big.height());
        spec.pictures[{3, 6}] = bmp(8, 3, 0x00445566);  // the combo box's S1, further on
        ASSERT_EQ(load(spec), glimra::LoadResult::ok) << big.width() << "x" << big.height();
        // The refused picture doesn't fail the load; its slot just counts as not supplied.
        EXPECT_FALSE(SkinStore::instance().builtin(1)->group(0, 0).supplied());
        const glimra::SkinBitmap& later = SkinStore::instance().builtin(3)->single(1);
        EXPECT_EQ(later.image().size(), QSize(8, 3));
        EXPECT_EQ(later.image().pixel(2, 2), qRgb(0x44, 0x55, 0x66));
    }
}

TEST_F(ReportLog, ATooSmallFirstBufferLoadsOnTheRetry) {
    SkinSpec spec;
    // Zeros shrink by up to about a thousand times, so the file stays small while the stream grows
    // by 200000 bytes.
    spec.trailing = Bytes(200000, 0);  // ignored, but inflates far past 5 x the file
    const Bytes file =
        glimra_test::container(glimra_test::skin_stream(spec), 9, Z_DEFAULT_STRATEGY);
    // This guards the test itself: if the first buffer of five times the file size were enough,
    // the load would succeed without a retry.
    ASSERT_GT(glimra_test::skin_stream(spec).size(), 5 * file.size());
    EXPECT_EQ(SkinStore::instance().loadBytes(file), glimra::LoadResult::ok);
}

TEST(InflateCapacityTest, TheRetryIsCappedByTheFileSizeAndALimit) {
    // The cap is 1032 times the file size, 100 * 1032 = 103200, close to the best ratio deflate
    // can reach. A 32-bit sum of the hint and 1024 would wrap to 1023 and give a far too small
    // buffer.
    EXPECT_EQ(glimra::retry_inflate_capacity(100, 0xFFFFFFFFu), 103200u);
    // Below the cap the size hint decides, with 1024 bytes to spare: 5000 + 1024 = 6024.
    EXPECT_EQ(glimra::retry_inflate_capacity(100, 5000), 6024u);
    // 1032 * 2^30 is an exact multiple of 2^32, so a 32-bit product would be 0; it has to be
    // computed wider and then held to the limit.
    EXPECT_EQ(glimra::retry_inflate_capacity(1u << 30, 0xFFFFFFFFu), glimra::kMaxInflatedBytes);
    EXPECT_EQ(glimra::first_inflate_capacity(1000), 5000u);
}

TEST_F(ReportLog, FailuresAreReportedWithTheLibrarysTexts) {
    test_support::TempDir dir;
    EXPECT_EQ(SkinStore::instance().load(QString::fromStdString((dir / "none.bsk").string())), 0);
    Bytes gzip_style = glimra_test::container(glimra_test::skin_stream({}), 6, Z_DEFAULT_STRATEGY);
    // Seven more bytes after the first three give the ten-byte length of a plain gzip header. The
    // store doesn't expect them, so they reach the inflater as data and decompression fails.
    gzip_style.insert(gzip_style.begin() + 3, {0, 0, 0, 0, 0, 0, 3});
    test_support::write_file(dir / "gzip.bsk", gzip_style);
    EXPECT_EQ(SkinStore::instance().load(QString::fromStdString((dir / "gzip.bsk").string())), 0);
    ASSERT_EQ(reports.size(), 2u);
    // The texts say that opening the skin file failed and that decompressing the data failed, in
    // the order of the two loads.
    EXPECT_EQ(reports[0], QStringLiteral("打开皮肤文件失败"));
    EXPECT_EQ(reports[1], QStringLiteral("解压数据失败"));
}

TEST_F(ReportLog, FrameRegionIsReadOnlyWhenWellFormed) {
    // The header is eight 32-bit fields, 32 bytes in all, followed by 16 bytes for each rectangle.
    // The declared count is separate from the number of rectangles written, so a case can make
    // them disagree.
    auto region = [](int32_t header, int32_t kind, int32_t count, int rects) {
        Bytes r;
        glimra_test::put32(r, static_cast<uint32_t>(header));
        glimra_test::put32(r, static_cast<uint32_t>(kind));
        glimra_test::put32(r, static_cast<uint32_t>(count));
        glimra_test::put32(r, 16u * static_cast<uint32_t>(rects));
        for (int i = 0; i < 4; ++i)
            glimra_test::put32(r, 0);
        for (int i = 0; i < rects; ++i)
            for (uint32_t v : {0u + 10 * i, 0u, 10u + 10 * i, 5u})
                glimra_test::put32(r, v);
        return r;
    };
    // Each bad case departs from the first row in one respect. With a count of 3, for example, 48
    // bytes of rectangles are promised but only 32 follow.
    const struct {
        const char* name;
        Bytes bytes;
        bool has_region;
    } cases[] = {
        {"two rectangles", region(32, 1, 2, 2), true},
        {"header size 40", region(40, 1, 2, 2), false},
        {"type 2", region(32, 2, 2, 2), false},
        {"count beyond the size", region(32, 1, 3, 2), false},
        {"negative count", region(32, 1, -1, 2), false},
        {"shorter than a header", Bytes(20, 0), false},
    };
    for (const auto& c : cases) {
        SkinSpec spec;
        spec.frame_mode = 1;
        spec.frame_region = c.bytes;
        // A malformed region costs only the region; the load itself still succeeds.
        ASSERT_EQ(load(spec), glimra::LoadResult::ok) << c.name;
        const auto* frame = SkinStore::instance().builtinAs<glimra::FrameElement>(9);
        EXPECT_EQ(frame->hasRegion(), c.has_region) << c.name;
        if (c.has_region) {
            // The rectangles cover x from 0 to 9 and from 10 to 19. The point at 15 lies only in
            // the second, so both must have been read, and 25 lies beyond them.
            EXPECT_TRUE(frame->region().contains(QPoint(15, 2)));
            EXPECT_FALSE(frame->region().contains(QPoint(25, 2)));
        }
        // The tail after the region is in place.
        EXPECT_EQ(frame->tail().textColor, glimra_test::tail_text_colour(8)) << c.name;
    }
}

Bytes png(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(data.begin(), data.end());
}

TEST_F(ReportLog, ImageModeReadsImageItemsAndNoBitmaps) {
    SkinSpec spec;
    spec.frame_mode = 3;
    // Image groups have four states each, so slot 5 is group 1 state 1 (1 * 4 + 1). Single images
    // start after five groups, at slot 20, which makes slot 21 the second one.
    spec.frame_images[0] = png(9, 4, qRgb(1, 2, 3));             // IG0 state 0
    spec.frame_images[21] = png(3, 3, qRgb(7, 8, 9));            // I1
    spec.frame_images[5] = Bytes{'n', 'o', 't', 'i', 'm', 'g'};  // IG1 state 1: unreadable
    ASSERT_EQ(load(spec), glimra::LoadResult::ok);
    const auto* frame = SkinStore::instance().builtinAs<glimra::FrameElement>(9);
    EXPECT_EQ(frame->imageGroup(0, 0).size(), QSize(9, 4));
    EXPECT_EQ(frame->imageGroup(0, 3).size(), QSize(9, 4));  // a clone of state 0
    // Bytes that can't be decoded leave a null image and don't fail the load.
    EXPECT_TRUE(frame->imageGroup(1, 1).isNull());
    EXPECT_TRUE(frame->image(0).isNull());
    EXPECT_EQ(frame->image(1).pixel(1, 1), qRgb(7, 8, 9));
    // In this mode the frame holds no bitmap groups, and the tail check below shows that the
    // reader didn't look for their sections.
    EXPECT_EQ(frame->groupCount(), 0);
    EXPECT_EQ(frame->tail().textColor, glimra_test::tail_text_colour(8));
}

TEST(FaceTextTest, FacesAreReadInTheirCodePageAndCut) {
    // The face ends at the zero byte, so the trailing x and y must not show up in the result.
    const Bytes song_ti{0xCB, 0xCE, 0xCC, 0xE5, 0x00, 'x', 'y'};  // "宋体" in GBK
    EXPECT_EQ(glimra::decode_face(song_ti, "GBK"), QStringLiteral("宋体"));
    Bytes padded = song_ti;
    padded.resize(7);
    padded.resize(260, 0);
    EXPECT_EQ(glimra::decode_face(padded, "GBK"), glimra::decode_face(song_ti, "GBK"));
    // Without a zero byte the name is cut to 31 characters, not kept at 260.
    const Bytes no_nul(260, 'W');
    EXPECT_EQ(glimra::decode_face(no_nul, "GBK"), QString(31, 'W'));
    // A space can't be a GBK trail byte, so only 0x81 becomes the replacement character and the
    // space is kept.
    const Bytes broken{'A', 0x81, ' ', 'B', 0x00};  // a lead byte without a trail byte
    EXPECT_EQ(glimra::decode_face(broken, "GBK"), QStringLiteral("A\uFFFD B"));
}

}  // namespace

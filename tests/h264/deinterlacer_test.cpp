// The field deinterlacer on synthetic fields: which frame comes out of still
// and moving pictures, its thresholds, and its edge rows and columns.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "common/decoder/field_deinterlacer.h"
#include "zandor/common_names.h"

namespace {

using zandor::FieldDeinterlacer;

// A progressive frame from a pixel rule, split into its two fields; chroma
// is a separate rule per field.
struct Frame {
    uint32_t width, height;
    std::vector<uint8_t> y;

    Frame(uint32_t w, uint32_t h, const std::function<int(uint32_t row, uint32_t x)>& pixel)
        : width(w), height(h), y(static_cast<size_t>(w) * h) {
        for (uint32_t r = 0; r < h; ++r) {
            for (uint32_t x = 0; x < w; ++x)
                y[r * w + x] = static_cast<uint8_t>(pixel(r, x));
        }
    }
    uint8_t at(uint32_t row, uint32_t x) const { return y[row * width + x]; }
};

struct Field {
    std::vector<uint8_t> y, u, v;
    uint32_t y_stride, uv_stride;
    zandor::FieldPlanes planes() const {
        return {y.data(), u.data(), v.data(), y_stride, uv_stride};
    }
};

// Field rows are laid out with strides wider than the picture.
Field field_of(const Frame& f, uint32_t parity, uint8_t chroma_seed) {
    Field field;
    field.y_stride = f.width + 32;
    field.uv_stride = f.width / 2 + 16;
    const uint32_t rows = f.height / 2;
    field.y.assign(static_cast<size_t>(field.y_stride) * rows, 0xEE);
    field.u.assign(static_cast<size_t>(field.uv_stride) * (rows / 2), 0xEE);
    field.v = field.u;
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t x = 0; x < f.width; ++x)
            field.y[r * field.y_stride + x] = f.at(2 * r + parity, x);
    }
    for (uint32_t r = 0; r < rows / 2; ++r) {
        for (uint32_t x = 0; x < f.width / 2; ++x) {
            field.u[r * field.uv_stride + x] = static_cast<uint8_t>(chroma_seed + r * 3 + x);
            field.v[r * field.uv_stride + x] = static_cast<uint8_t>(chroma_seed + r + x * 2);
        }
    }
    return field;
}

class Deinterlace {
public:
    Deinterlace(uint32_t width, uint32_t field_height)
        : width_(width),
          height_(2 * field_height),
          y_(static_cast<size_t>(width) * height_),
          u_(static_cast<size_t>(width / 2) * field_height),
          v_(u_.size()),
          d_(FieldDeinterlacer::Create(width, field_height, width + 32, width / 2 + 16, width,
                                       width / 2)) {}

    bool ok() const { return d_ != nullptr; }

    // Feeds both fields of `frame`; returns the output frame.
    const std::vector<uint8_t>& pair(const Frame& frame, uint8_t chroma_seed = 0) {
        const Field top = field_of(frame, 0, chroma_seed);
        const Field bottom = field_of(frame, 1, static_cast<uint8_t>(chroma_seed + 100));
        EXPECT_FALSE(d_->Process(top.planes(), 1, out()));
        EXPECT_TRUE(d_->Process(bottom.planes(), 2, out()));
        last_top_ = top;
        return y_;
    }
    uint8_t y(uint32_t row, uint32_t x) const { return y_[row * width_ + x]; }
    uint8_t u(uint32_t row, uint32_t x) const { return u_[row * (width_ / 2) + x]; }
    uint8_t v(uint32_t row, uint32_t x) const { return v_[row * (width_ / 2) + x]; }
    const Field& last_top() const { return last_top_; }

private:
    zandor::FramePlanes out() { return {y_.data(), u_.data(), v_.data()}; }

    uint32_t width_, height_;
    std::vector<uint8_t> y_, u_, v_;
    std::unique_ptr<FieldDeinterlacer> d_;
    Field last_top_;
};

// What the deinterlacer gives for a frame it reconstructs perfectly: the
// first field's rows, the frame's own rows between them, the first row
// doubled, the last first-field row twice at the bottom, and the two edge
// columns of every in-between row taken from the row above.
uint8_t expected_pixel(const Frame& f, uint32_t row, uint32_t x) {
    const uint32_t last = f.height - 2;  // last row of the first field, in frame rows
    if (row == 1) return f.at(0, x);
    if (row >= last) return f.at(last, x);
    if (row % 2 == 0) return f.at(row, x);
    if (x < 2 || x + 2 >= f.width) return f.at(row - 1, x);
    return f.at(row, x);
}

void expect_frame(const Deinterlace& d, const Frame& f) {
    for (uint32_t row = 0; row < f.height; ++row) {
        for (uint32_t x = 0; x < f.width; ++x) {
            ASSERT_EQ(d.y(row, x), expected_pixel(f, row, x)) << "row " << row << " x " << x;
        }
    }
}

struct GeometryCase {
    uint32_t width, field_height, in_y, in_uv, out_y, out_uv;
    bool accepted;
};

void PrintTo(const GeometryCase& c, std::ostream* os) {
    *os << c.width << "x" << c.field_height << " in " << c.in_y << "/" << c.in_uv << " out "
        << c.out_y << "/" << c.out_uv;
}

class GeometryTest : public testing::TestWithParam<GeometryCase> {};

INSTANTIATE_TEST_SUITE_P(Limits, GeometryTest,
                         testing::Values(GeometryCase{128, 4, 128, 64, 128, 64, true},
                                         GeometryCase{704, 288, 768, 384, 704, 352, true},
                                         GeometryCase{127, 4, 128, 64, 128, 64, false},
                                         GeometryCase{128, 3, 128, 64, 128, 64, false},
                                         GeometryCase{128, 4, 120, 64, 128, 64, false},
                                         GeometryCase{128, 4, 128, 63, 128, 64, false},
                                         GeometryCase{128, 4, 128, 64, 127, 64, false},
                                         GeometryCase{128, 4, 128, 64, 128, 63, false}));

TEST_P(GeometryTest, CreationFollowsTheLimits) {
    const GeometryCase c = GetParam();
    EXPECT_EQ(FieldDeinterlacer::Create(c.width, c.field_height, c.in_y, c.in_uv, c.out_y,
                                        c.out_uv) != nullptr,
              c.accepted);
}

// A diagonal ramp: interpolation along the edge direction inside the first
// field restores the missing rows exactly while the picture moves, and the
// temporal mean restores them once it stands still.
TEST(FieldDeinterlacer, RampIsRestoredMovingAndStill) {
    Deinterlace d(128, 8);
    ASSERT_TRUE(d.ok());
    const Frame bright(128, 16, [](uint32_t r, uint32_t x) { return x + r + 60; });
    const Frame dark(128, 16, [](uint32_t r, uint32_t x) { return x + r; });
    for (int pair = 0; pair < 6; ++pair) {
        const Frame& f = pair % 2 ? bright : dark;
        d.pair(f);
        expect_frame(d, f);
    }
    for (int pair = 0; pair < 6; ++pair) {
        d.pair(dark);
        expect_frame(d, dark);
    }
}

// Horizontal stripes (one field dark, the other bright): while the picture
// is new the missing rows come from the first field alone; after three
// still pairs they are woven from the second fields; motion in one place
// brings back interpolation there only.
TEST(FieldDeinterlacer, StillAreasAreWovenAfterThreeStillPairs) {
    Deinterlace d(128, 8);
    ASSERT_TRUE(d.ok());
    const Frame stripes(128, 16, [](uint32_t r, uint32_t) { return r % 2 ? 200 : 50; });
    for (int pair = 0; pair < 4; ++pair) {
        d.pair(stripes);
        EXPECT_EQ(d.y(5, 64), 50) << "pair " << pair;
    }
    d.pair(stripes);
    EXPECT_EQ(d.y(5, 64), 200);
    EXPECT_EQ(d.y(9, 64), 200);

    // Brighten columns 60 to 67 of the first field: those blocks move.
    const Frame moved(128, 16, [](uint32_t r, uint32_t x) {
        return r % 2 ? 200 : (x >= 60 && x < 68 ? 90 : 50);
    });
    d.pair(moved);
    EXPECT_EQ(d.y(5, 64), 90) << "moving block interpolated inside the first field";
    EXPECT_EQ(d.y(5, 20), 200) << "still block stays woven";
}

struct ThresholdCase {
    const char* name;
    bool detailed;  // columns alternate by 50 (detail above the limit)
    int delta;      // brightness change between pairs
    bool woven;
};

void PrintTo(const ThresholdCase& c, std::ostream* os) {
    *os << c.name;
}

class ThresholdTest : public testing::TestWithParam<ThresholdCase> {};

INSTANTIATE_TEST_SUITE_P(Motion, ThresholdTest,
                         testing::Values(ThresholdCase{"FlatBelow", false, 9, true},
                                         ThresholdCase{"FlatAt", false, 10, false},
                                         ThresholdCase{"DetailedBelow", true, 32, true},
                                         ThresholdCase{"DetailedAt", true, 33, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The block motion is four times the brightness change; it counts as motion
// from 40 on in flat blocks and from 130 on in detailed ones.
TEST_P(ThresholdTest, MotionThresholdDependsOnDetail) {
    const ThresholdCase c = GetParam();
    constexpr int kBase = 100;
    auto frame = [&](int delta) {
        return Frame(128, 16, [&, delta](uint32_t, uint32_t x) {
            return kBase + delta + (c.detailed && x % 2 ? 50 : 0);
        });
    };
    const Frame steady = frame(0);
    const Frame changed = frame(c.delta);
    Deinterlace d(128, 8);
    ASSERT_TRUE(d.ok());
    for (int pair = 0; pair < 6; ++pair)
        d.pair(pair % 2 ? changed : steady);
    d.pair(steady);
    for (uint32_t x : {64u, 65u}) {
        const int pattern = c.detailed && x % 2 ? 50 : 0;
        // Woven: mean of this pair's and the previous pair's second field.
        const int woven = (2 * (kBase + pattern) + c.delta + 1) / 2;
        const int interpolated = kBase + pattern;
        EXPECT_EQ(d.y(7, x), c.woven ? woven : interpolated) << "x " << x;
    }
}

TEST(FieldDeinterlacer, ChromaRowsOfTheFirstFieldAreDoubled) {
    Deinterlace d(256, 16);
    ASSERT_TRUE(d.ok());
    const Frame f(256, 32, [](uint32_t r, uint32_t x) { return (r * 5 + x) & 0xFF; });
    d.pair(f, 40);
    const Field& top = d.last_top();
    for (uint32_t row = 0; row < 16; ++row) {
        for (uint32_t x = 0; x < 128; ++x) {
            ASSERT_EQ(d.u(row, x), top.u[(row / 2) * top.uv_stride + x]);
            ASSERT_EQ(d.v(row, x), top.v[(row / 2) * top.uv_stride + x]);
        }
    }
}

TEST(FieldDeinterlacer, FieldWithTooSmallStridesIsIgnored) {
    auto d = FieldDeinterlacer::Create(128, 8, 128, 64, 128, 64);
    ASSERT_NE(d, nullptr);
    std::vector<uint8_t> y(128 * 8), u(64 * 4), v(64 * 4), out(128 * 16 * 2);
    EXPECT_FALSE(d->Process({y.data(), u.data(), v.data(), 100, 64}, 2,
                            {out.data(), out.data() + 128 * 16, out.data() + 128 * 20}));
}

}  // namespace

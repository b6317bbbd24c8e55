/*
 * Joins pairs of fields into frames with a ring of four luma fields, a chroma store and a table of
 * stillness counters. Process copies the field into slot A, then, on structure 2, builds the frame
 * from the ring, and last turns the ring by one. When the fields alternate, A is at that moment
 * the second field, B the first field of the same pair, and C and D the second and first field of
 * the pair before. The counters move on once per written frame, so the result depends on fields
 * arriving in order.
 */
#include "common/decoder/field_deinterlacer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace decoder {

namespace {

// Motion between pairs is judged on the sum of a 2x2 block; busy blocks get
// a higher threshold so that fine detail is not mistaken for motion.
constexpr int kDetailLimit = 45;
// The limits apply to sums of four samples: an even change of 9 per sample gives 36 and counts as
// still, 10 gives 40 and counts as motion in a flat block.
constexpr int kMotionThresholdFlat = 40;
constexpr int kMotionThresholdDetailed = 130;
constexpr uint8_t kStillPairsForWeave = 3;
constexpr uint8_t kHistoryFill = 0x80;

int block_sum(const uint8_t* row, const uint8_t* next_row, uint32_t x) {
    return row[x] + row[x + 1] + next_row[x] + next_row[x + 1];
}

int block_detail(const uint8_t* row, const uint8_t* next_row, uint32_t x) {
    return std::abs(row[x] - next_row[x]) + std::abs(row[x] - row[x + 1]);
}

uint8_t rounded_mean(int a, int b) {
    return static_cast<uint8_t>((a + b + 1) >> 1);
}

}  // namespace

std::unique_ptr<FieldDeinterlacer> FieldDeinterlacer::Create(uint32_t width, uint32_t field_height,
                                                             uint32_t in_y_stride,
                                                             uint32_t in_uv_stride,
                                                             uint32_t out_y_stride,
                                                             uint32_t out_uv_stride) {
    if (width < kMinWidth || field_height < kMinFieldHeight) return nullptr;
    if (in_y_stride < width || out_y_stride < width) return nullptr;
    if (in_uv_stride < width / 2 || out_uv_stride < width / 2) return nullptr;
    std::unique_ptr<FieldDeinterlacer> d(
        new FieldDeinterlacer(width, field_height, out_y_stride, out_uv_stride));
    // The buffers allocate without throwing, so a shortage of memory shows only as a false buffer
    // and becomes null here.
    if (!d->fields_ || !d->first_chroma_ || !d->still_count_) return nullptr;
    return d;
}

FieldDeinterlacer::FieldDeinterlacer(uint32_t width, uint32_t field_height, uint32_t out_y_stride,
                                     uint32_t out_uv_stride)
    : width_(width),
      field_height_(field_height),
      out_y_stride_(out_y_stride),
      out_uv_stride_(out_uv_stride),
      fields_(4 * static_cast<size_t>(width) * field_height),
      first_chroma_(2 * static_cast<size_t>(width / 2) * (field_height / 2)),
      still_count_(static_cast<size_t>(width) * field_height) {
    // Until four fields have come in, comparisons read this fill for the absent ones. The counters
    // keep the zeros of AlignedBuffer, so no block starts out as still.
    if (fields_) std::memset(fields_.data(), kHistoryFill, fields_.size());
    if (first_chroma_) std::memset(first_chroma_.data(), kHistoryFill, first_chroma_.size());
}

uint8_t* FieldDeinterlacer::history(int age) const {
    const int slot = (newest_ + age) % 4;
    return fields_.data() + static_cast<size_t>(slot) * width_ * field_height_;
}

bool FieldDeinterlacer::Process(const FieldPlanes& field, uint32_t structure,
                                const FramePlanes& out) {
    // Leaving before the copy keeps the ring unturned, so an ignored field does not push out an
    // older one.
    if (field.y_stride < width_ || field.uv_stride < width_ / 2) return false;
    store_field(field, structure);
    const bool wrote = structure == 2;
    // Has to come before the ring turns: history(1) is the pair's first field only while the
    // second field is still A.
    if (wrote) write_frame(out);
    // D <- C, C <- B, B <- A; the old D becomes the next A.
    newest_ = (newest_ + 3) % 4;
    return wrote;
}

void FieldDeinterlacer::store_field(const FieldPlanes& field, uint32_t structure) {
    uint8_t* a = history(0);
    for (uint32_t row = 0; row < field_height_; ++row) {
        std::memcpy(a + static_cast<size_t>(row) * width_,
                    field.y + static_cast<size_t>(row) * field.y_stride, width_);
    }
    // Only a first field's chroma is kept; it waits here until write_frame, since the ring holds
    // luma alone.
    if (structure != 1) return;
    const uint32_t chroma_width = width_ / 2;
    const uint32_t chroma_rows = field_height_ / 2;
    uint8_t* u = first_chroma_.data();
    uint8_t* v = u + static_cast<size_t>(chroma_width) * chroma_rows;
    for (uint32_t row = 0; row < chroma_rows; ++row) {
        std::memcpy(u + static_cast<size_t>(row) * chroma_width,
                    field.u + static_cast<size_t>(row) * field.uv_stride, chroma_width);
        std::memcpy(v + static_cast<size_t>(row) * chroma_width,
                    field.v + static_cast<size_t>(row) * field.uv_stride, chroma_width);
    }
}

void FieldDeinterlacer::write_frame(const FramePlanes& out) {
    const uint32_t chroma_width = width_ / 2;
    const uint32_t chroma_rows = field_height_ / 2;
    const uint8_t* u = first_chroma_.data();
    const uint8_t* v = u + static_cast<size_t>(chroma_width) * chroma_rows;
    for (uint32_t row = 0; row < chroma_rows; ++row) {
        for (uint32_t copy = 0; copy < 2; ++copy) {
            const size_t out_row = static_cast<size_t>(2 * row + copy) * out_uv_stride_;
            std::memcpy(out.u + out_row, u + static_cast<size_t>(row) * chroma_width, chroma_width);
            std::memcpy(out.v + out_row, v + static_cast<size_t>(row) * chroma_width, chroma_width);
        }
    }

    const uint8_t* b = history(1);
    auto out_row = [&](uint32_t row) { return out.y + static_cast<size_t>(row) * out_y_stride_; };
    auto b_row = [&](uint32_t row) { return b + static_cast<size_t>(row) * width_; };
    // The first and last field rows are doubled without interpolation. With four field rows, rows
    // 0 and 3 fill frame rows 0, 1, 6 and 7, and the loop writes 2 to 5.
    std::memcpy(out_row(0), b_row(0), width_);
    std::memcpy(out_row(1), b_row(0), width_);
    for (uint32_t i = 1; i + 1 < field_height_; ++i) {
        std::memcpy(out_row(2 * i), b_row(i), width_);
        interpolate_row(i, out_row(2 * i + 1));
    }
    const uint32_t last = field_height_ - 1;
    std::memcpy(out_row(2 * last), b_row(last), width_);
    std::memcpy(out_row(2 * last + 1), b_row(last), width_);
}

// Writes the row between rows i and i + 1 of the first field (B).
void FieldDeinterlacer::interpolate_row(uint32_t i, uint8_t* out) {
    const size_t here = static_cast<size_t>(i) * width_;
    const size_t below = here + width_;
    const uint8_t* fields[4] = {history(0), history(1), history(2), history(3)};
    const uint8_t* a = fields[0] + here;
    const uint8_t* b = fields[1] + here;
    const uint8_t* b_next = fields[1] + below;
    const uint8_t* c = fields[2] + here;
    const uint8_t* d = fields[3] + here;
    uint8_t* still = still_count_.data() + here;

    // The slanted directions read x - 1 and x + 1, so two columns at each side are taken from B
    // unchanged.
    std::memcpy(out, b, 2);
    std::memcpy(out + width_ - 2, b + width_ - 2, 2);
    bool weave = false;  // x starts even, so a block's decision precedes its pixels
    for (uint32_t x = 2; x + 2 < width_; ++x) {
        if ((x & 1) == 0) {
            // B is compared with D and A with C, so both sides of a difference come from the same
            // field of their pairs, and the line offset between first and second fields is not
            // taken for motion.
            const int motion = std::max(
                std::abs(block_sum(b, b_next, x) - block_sum(d, fields[3] + below, x)),
                std::abs(block_sum(a, fields[0] + below, x) - block_sum(c, fields[2] + below, x)));
            int detail = 0;
            for (const uint8_t* f : fields) {
                detail = std::max(detail, block_detail(f + here, f + below, x));
            }
            const int threshold =
                detail < kDetailLimit ? kMotionThresholdFlat : kMotionThresholdDetailed;
            // Motion in this pair ends the weave at once; a still block is
            // woven once it had been still for the three pairs before.
            const uint8_t count = still[x];
            if (motion >= threshold) {
                still[x] = 0;
                weave = false;
            } else {
                // From a count of 0, three still pairs raise it to 3 while the row is
                // interpolated, and the fourth still pair weaves.
                weave = count >= kStillPairsForWeave;
                if (count < kStillPairsForWeave) still[x] = count + 1;
            }
        }
        if (weave) {
            out[x] = rounded_mean(a[x], c[x]);
            continue;
        }
        const int vertical = std::abs(b[x] - b_next[x]);
        const int falling = std::abs(b[x + 1] - b_next[x - 1]);
        const int rising = std::abs(b[x - 1] - b_next[x + 1]);
        // The direction with the smallest difference wins; ties favour vertical, then falling.
        // With 20, 20, 200 above and 200, 200, 200 below, vertical and rising differ by 180 and
        // falling by 0, so the output is 200.
        if (vertical <= falling && vertical <= rising) {
            out[x] = rounded_mean(b[x], b_next[x]);
        } else if (falling <= rising) {
            out[x] = rounded_mean(b[x + 1], b_next[x - 1]);
        } else {
            out[x] = rounded_mean(b[x - 1], b_next[x + 1]);
        }
    }
}

}  // namespace decoder

// SaveYuv420AsJpeg against the referees: ffprobe reads the file, and
// ffmpeg's decoding of it matches the source picture (ffmpeg's testsrc) with
// a PSNR above 30 dB. Every plane ends where a page that may not be read
// begins, so reading past the picture (the last band of 1080p, a width that
// is not a multiple of 16) crashes the test, even from libjpeg-turbo's SIMD
// code, which AddressSanitizer does not see.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/h264_clips.h"
#include "tests/support/programs.h"
#include "veltro/media/snapshot/jpeg_snapshot.h"

namespace {

using test_support::read_file;
using test_support::run_program;
using test_support::TempDir;

// `bytes` bytes that end at a page no one may touch.
class GuardedPlane {
public:
    // An empty plane owns no mapping and data() is null; Picture needs this state before its
    // planes are filled.
    GuardedPlane() = default;
    explicit GuardedPlane(const std::vector<uint8_t>& content) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // Rounds the size up to whole pages. With 4096-byte pages a plane of 67533 bytes gets
        // 69632, and the content then starts 2099 bytes into the mapping.
        const size_t body = (content.size() + page - 1) / page * page;
        size_ = body + page;
        void* map =
            mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // Throwing here leaks nothing: the mapping was not made and base_ is still null.
        if (map == MAP_FAILED) throw std::runtime_error("no memory for a plane");
        base_ = static_cast<uint8_t*>(map);
        // mprotect needs a page-aligned address, which base_ + body is because body is a whole
        // number of pages.
        mprotect(base_ + body, page, PROT_NONE);
        // The content is pushed to the end of the readable part, so the byte after its last one is
        // already in the forbidden page. Only reads past the end are caught; the slack in front
        // stays readable.
        data_ = base_ + body - content.size();
        std::copy(content.begin(), content.end(), data_);
    }
    ~GuardedPlane() {
        // Default-built and moved-from planes have no mapping to release.
        if (base_ != nullptr) munmap(base_, size_);
    }
    // The member initialisers make this object empty before the swap, so other is left empty and a
    // mapping has one owner at a time. Declaring the moves also rules out copies, which would
    // unmap the same block twice.
    GuardedPlane(GuardedPlane&& other) noexcept { *this = std::move(other); }
    GuardedPlane& operator=(GuardedPlane&& other) noexcept {
        // Swapping hands the old mapping to other, whose destructor releases it; assigning from a
        // temporary therefore frees it at the end of the statement.
        std::swap(base_, other.base_);
        std::swap(size_, other.size_);
        std::swap(data_, other.data_);
        return *this;
    }
    const uint8_t* data() const { return data_; }

private:
    uint8_t* base_ = nullptr;
    size_t size_ = 0;
    uint8_t* data_ = nullptr;
};

// One I420 picture held twice: the plain vectors are the reference for the PSNR, and the guarded
// copies are what the encoder reads.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    // Each plane in its own block of exactly its size (rows of `stride`),
    // and the same behind a guard page.
    std::vector<uint8_t> y, u, v;
    GuardedPlane guarded_y, guarded_u, guarded_v;
    int32_t y_stride = 0, c_stride = 0;

    // Halves round up, so an odd side keeps its last column: a width of 333 gives 167 chroma
    // samples, where plain division would give 166.
    int32_t chroma_width() const { return (width + 1) / 2; }
    int32_t chroma_height() const { return (height + 1) / 2; }
};

// One frame of ffmpeg's testsrc as raw I420 of the given size, rows widened
// to the strides with a filler that would spoil the picture if it were read.
Picture testsrc(const TempDir& dir, int32_t width, int32_t height, int32_t extra_stride) {
    const std::string out = (dir / "source.yuv").string();
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const auto r = run_program({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=1",
                                "-frames:v", "1", "-pix_fmt", "yuv420p", "-f", "rawvideo", out});
    EXPECT_EQ(r.status, 0);
    const std::vector<uint8_t> raw = read_file(out);
    Picture p;
    p.width = width;
    p.height = height;
    p.y_stride = width + extra_stride;
    p.c_stride = p.chroma_width() + extra_stride;
    const size_t cw = static_cast<size_t>(p.chroma_width());
    const size_t ch = static_cast<size_t>(p.chroma_height());
    const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
    EXPECT_EQ(raw.size(), luma + 2 * cw * ch);
    // EXPECT_EQ does not leave the function, so a short file has to be caught here before the
    // planes are cut from it. The caller notices by the empty y plane.
    if (raw.size() != luma + 2 * cw * ch) return p;
    // Copies one plane out of the tightly packed raw picture, where rows follow each other every w
    // bytes, into rows that lie stride bytes apart.
    auto plane = [&](size_t offset, size_t w, size_t h, int32_t stride) {
        // The last row has no filler behind it, so the block ends with the last real sample and
        // the guard page follows directly. For 1280x720 with a stride of 1344 that is 1344 * 719 +
        // 1280 = 967616 bytes.
        std::vector<uint8_t> out_plane(static_cast<size_t>(stride) * (h - 1) + w, 0xFF);
        for (size_t row = 0; row < h; ++row) {
            std::copy_n(raw.begin() + static_cast<long>(offset + row * w), w,
                        out_plane.begin() + static_cast<long>(row * static_cast<size_t>(stride)));
        }
        return out_plane;
    };
    p.y = plane(0, static_cast<size_t>(width), static_cast<size_t>(height), p.y_stride);
    // In I420 the U plane follows the luma and V follows U, hence the offsets luma and luma + cw *
    // ch.
    p.u = plane(luma, cw, ch, p.c_stride);
    p.v = plane(luma + cw * ch, cw, ch, p.c_stride);
    p.guarded_y = GuardedPlane(p.y);
    p.guarded_u = GuardedPlane(p.u);
    p.guarded_v = GuardedPlane(p.v);
    return p;
}

// ffmpeg's decoding of a JPEG as full-range I420, the range the file holds.
std::vector<uint8_t> decode_jpeg(const TempDir& dir, const std::string& jpeg) {
    const std::string out = (dir / "decoded.yuv").string();
    const auto r = run_program({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                "-i", jpeg, "-pix_fmt", "yuvj420p", "-f", "rawvideo", out});
    EXPECT_EQ(r.status, 0);
    return read_file(out);
}

// Peak signal-to-noise ratio over the samples of all three planes together, with 255 as the peak.
// The 30 dB the tests ask for corresponds to a mean squared error of 65025 / 1000, about 65, or
// roughly 8 levels per sample.
double psnr_db(const Picture& p, const std::vector<uint8_t>& decoded) {
    const size_t cw = static_cast<size_t>(p.chroma_width());
    const size_t ch = static_cast<size_t>(p.chroma_height());
    const size_t w = static_cast<size_t>(p.width);
    const size_t h = static_cast<size_t>(p.height);
    // A picture of the wrong size scores 0 dB, which fails the threshold and keeps the loops
    // inside decoded.
    if (decoded.size() != w * h + 2 * cw * ch) return 0.0;
    double squared = 0.0;
    size_t count = 0;
    auto add = [&](const std::vector<uint8_t>& plane, int32_t stride, size_t pw, size_t ph,
                   size_t offset) {
        for (size_t row = 0; row < ph; ++row) {
            for (size_t col = 0; col < pw; ++col) {
                // The source is addressed by its stride and the decoded picture by the plane
                // width, because ffmpeg writes raw rows without padding.
                const double d = double(plane[row * static_cast<size_t>(stride) + col]) -
                                 double(decoded[offset + row * pw + col]);
                squared += d * d;
                ++count;
            }
        }
    };
    add(p.y, p.y_stride, w, h, 0);
    add(p.u, p.c_stride, cw, ch, w * h);
    add(p.v, p.c_stride, cw, ch, w * h + cw * ch);
    const double mse = squared / double(count);
    // Identical pictures would divide by zero, so they get a fixed high score.
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// extra_stride is added to the luma and the chroma width alike: 1280 and 640 with 64 become
// strides of 1344 and 704.
struct SizeCase {
    int32_t width;
    int32_t height;
    int32_t extra_stride;
};

class JpegSnapshotSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(JpegSnapshotSizes, FfprobeReadsItAndItMatchesTheSource) {
    const SizeCase c = GetParam();
    TempDir dir;
    const Picture p = testsrc(dir, c.width, c.height, c.extra_stride);
    // Stops here if testsrc could not build the planes; the guarded ones would then be null.
    ASSERT_FALSE(p.y.empty());
    const std::string jpeg = (dir / "snap.jpg").string();
    // The guarded copies go to the encoder, so a read beyond a plane ends the process instead of
    // returning a code.
    ASSERT_EQ(
        veltro::SaveYuv420AsJpeg(p.guarded_y.data(), p.y_stride, p.guarded_u.data(), p.c_stride,
                                 p.guarded_v.data(), p.c_stride, p.width, p.height, jpeg.c_str()),
        veltro::kJpegOk);

    const test_support::VideoProbe probe = test_support::probe_video(jpeg);
    ASSERT_EQ(probe.status, 0) << probe.output;
    EXPECT_EQ(probe.codec_name, "mjpeg");
    // The file must state the real size, not one rounded up to whole blocks: 333x201 must not come
    // back as 336x208.
    EXPECT_EQ(probe.width, c.width);
    EXPECT_EQ(probe.height, c.height);
    EXPECT_GT(psnr_db(p, decode_jpeg(dir, jpeg)), 30.0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, JpegSnapshotSizes,
                         testing::Values(SizeCase{640, 480, 0},    // whole bands
                                         SizeCase{1920, 1080, 0},  // the last band holds 8 rows
                                         SizeCase{1280, 720, 64},  // rows wider than the picture
                                         SizeCase{1000, 562,
                                                  0},  // a width that is not a multiple of 16
                                         SizeCase{333, 201, 3},  // odd sides
                                         SizeCase{16, 1, 0}),    // one row
                         [](const testing::TestParamInfo<SizeCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names. The last number is the extra stride, not the whole one, as
                             // in 1280x720_stride64.
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height) + "_stride" +
                                    std::to_string(info.param.extra_stride);
                         });

// The packed form: one I420 block, into a file the caller opened.
TEST(JpegSnapshot, PackedPictureIntoAnOpenFile) {
    TempDir dir;
    const Picture p = testsrc(dir, 352, 288, 0);
    // With no extra stride the planes are tight, so joining Y, U and V gives a valid packed
    // picture: 101376 + 2 * 25344 = 152064 bytes.
    std::vector<uint8_t> block(p.y);
    block.insert(block.end(), p.u.begin(), p.u.end());
    block.insert(block.end(), p.v.begin(), p.v.end());
    const std::string jpeg = (dir / "packed.jpg").string();
    FILE* file = std::fopen(jpeg.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(veltro::SaveYuv420AsJpeg(file, block.data(), 352, 288, veltro::kSnapshotJpegQuality),
              veltro::kJpegOk);
    // The file stays the caller's to close. Closing it before read_file matters, since the tail of
    // the JPEG may still sit in the stdio buffer.
    std::fclose(file);
    const std::vector<uint8_t> bytes = read_file(jpeg);
    // Guards the indexing from both ends below, which needs at least two bytes at each.
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);  // start of image
    EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
    EXPECT_EQ(bytes[bytes.size() - 1], 0xD9);  // end of image
    EXPECT_GT(psnr_db(p, decode_jpeg(dir, jpeg)), 30.0);
}

// One call with a single argument spoiled; the rest fits a 64x64 picture, so a refusal can be
// traced to the named cause. null_plane affects the luma plane only.
struct BadCase {
    const char* name;
    int32_t width;
    int32_t height;
    int32_t y_stride;
    int32_t c_stride;
    int32_t quality;
    bool null_plane;
};

TEST(JpegSnapshot, RefusesBadArgumentsAndLeavesNoFile) {
    // The buffers hold just a 64x64 picture, so arguments have to be refused before any sample is
    // read by them.
    const std::vector<uint8_t> y(64 * 64, 128), c(32 * 32, 128);
    const BadCase cases[] = {
        {"null plane", 64, 64, 64, 32, 75, true},
        {"zero width", 0, 64, 64, 32, 75, false},
        {"negative height", 64, -2, 64, 32, 75, false},
        {"too wide", veltro::kMaxJpegSide + 1, 1, veltro::kMaxJpegSide + 1, 32800, 75, false},
        {"luma stride below width", 64, 64, 63, 32, 75, false},
        {"chroma stride below width", 64, 64, 64, 31, 75, false},
        {"quality 0", 64, 64, 64, 32, 0, false},
        {"quality 101", 64, 64, 64, 32, 101, false},
    };
    TempDir dir;
    for (const BadCase& c_ : cases) {
        const std::string path = (dir / "bad.jpg").string();
        EXPECT_EQ(veltro::SaveYuv420AsJpeg(c_.null_plane ? nullptr : y.data(), c_.y_stride,
                                           c.data(), c_.c_stride, c.data(), c_.c_stride, c_.width,
                                           c_.height, path.c_str(), c_.quality),
                  veltro::kJpegBadArgument)
            << c_.name;
        struct stat info {};
        // A stat that fails means nothing was created. The path is the same in each round, so a
        // file left behind by one case would also fail the later ones.
        EXPECT_NE(::stat(path.c_str(), &info), 0) << c_.name;
    }
    EXPECT_EQ(veltro::SaveYuv420AsJpeg(y.data(), 64, c.data(), 32, c.data(), 32, 64, 64, nullptr),
              veltro::kJpegBadArgument);
    // The folder does not exist and is not created for the caller: the open fails and gets its own
    // code.
    EXPECT_EQ(veltro::SaveYuv420AsJpeg(y.data(), 64, c.data(), 32, c.data(), 32, 64, 64,
                                       (dir / "missing" / "x.jpg").c_str()),
              veltro::kJpegOpenFailed);
}

TEST(JpegSnapshot, AFullDiskIsAWriteFailure) {
    const std::vector<uint8_t> y(64 * 64, 128), c(32 * 32, 128);
    // On Linux /dev/full opens normally and fails each write for lack of space. A JPEG this small
    // can fit into the stdio buffer, so the error may surface only at the flush, and success can
    // be judged only after that.
    FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(veltro::SaveYuv420AsJpeg(full, y.data(), 64, c.data(), 32, c.data(), 32, 64, 64),
              veltro::kJpegWriteFailed);
    std::fclose(full);
    // By path: the failure is reported and the device is left alone.
    EXPECT_EQ(
        veltro::SaveYuv420AsJpeg(y.data(), 64, c.data(), 32, c.data(), 32, 64, 64, "/dev/full"),
        veltro::kJpegWriteFailed);
    // Removing a half-written file must not extend to a device node, which a test run as root
    // could really delete.
    struct stat info {};
    EXPECT_EQ(::stat("/dev/full", &info), 0);
}

}  // namespace

// glimra_bench: how fast skins are read and applied.
//
//   inflate   the container decoder on a multi-megabyte skin, against zlib's
//             own raw inflate of the same DEFLATE data (ratio = ours / zlib)
//   bmp       our BMP section parser on a 1024 x 768 24-bit bitmap, against
//             Qt's BMP reader on the same file
//   skinload  SkinLoad of that skin over a window of 200 controls, against
//             the bare load of the file into the store
//
//   --rounds N   repetitions of each measurement (default 5; the best counts)
#include <zlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "glimra/dib_image.h"
#include "glimra/glimra.h"
#include "glimra/gzip_member.h"
#include "glimra/report_sink.h"
#include "glimra/skin_manager.h"
#include "glimra/skin_store.h"
#include "tools/glimra_demo/bsk_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
using glimra_test::Bytes;

// Times each run of work separately and keeps the shortest, since delays from other processes can
// only lengthen a run. The start value of 1e9 seconds stands until a run beats it, so rounds must
// be at least 1 for the result to mean anything.
double best_seconds(int rounds, const std::function<void()>& work) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// Packs three position-dependent bytes into bits 16-23, 8-15 and 0-7, so that neighbouring pixels
// differ and the picture is not one flat run. For x = 3, y = 2: 21 + 26 = 47 (0x2F), 3 ^ 2 = 1 and
// 3 * 2 = 6 give 0x2F0106.
uint32_t noise(int x, int y) {
    return static_cast<uint32_t>((x * 7 + y * 13) & 0xFF) << 16 |
           static_cast<uint32_t>((x ^ y) & 0xFF) << 8 | static_cast<uint32_t>((x * y) & 0xFF);
}

// At 24 bits a row takes 3072 bytes, already a multiple of four, so rows need no padding and the
// pixels come to 2,359,296 bytes.
Bytes big_bitmap() {
    glimra_test::BmpSpec s;
    s.width = 1024;
    s.height = 768;
    s.colour = noise;
    return glimra_test::bmp_file(s);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    // The bound i + 1 < argc keeps argv[++i] inside the array, so a trailing --rounds without a
    // value is ignored. Zero, negative or non-numeric values become 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[++i]));
    // Qt needs the application object before the first widget is constructed.
    QApplication app(argc, argv);
    glimra::set_report_sink(
        [](const QString& t) { std::printf("report: %s\n", qUtf8Printable(t)); });

    glimra_test::SkinSpec spec;
    // Four entries with the same bitmap bring the stream to over 9 MB. DEFLATE looks back at most
    // 32 KB, so one copy cannot be coded as a repeat of the one before.
    for (int type : {1, 2, 3, 9})
        spec.pictures[{type, 0}] = big_bitmap();
    const Bytes stream = glimra_test::skin_stream(spec);
    const Bytes file = glimra_test::container(stream, Z_DEFAULT_COMPRESSION, Z_DEFAULT_STRATEGY);
    std::printf("skin: %.1f MB inflated, %.1f MB on disk\n", stream.size() / 1e6,
                file.size() / 1e6);

    // Inflate.
    Bytes out(stream.size());
    const double ours = best_seconds(rounds, [&] {
        // Set again in every round, so each decode starts from the full buffer size.
        uint32_t capacity = static_cast<uint32_t>(out.size());
        if (glimra::decode_gzip_member(file.data(), file.size(), out.data(), capacity) !=
            glimra::GzipResult::ok)
            std::printf("decode failed\n");
    });
    const double zlib_only = best_seconds(rounds, [&] {
        z_stream z{};
        // Negative window bits select raw DEFLATE, so zlib expects no header and checks no
        // trailer. The input therefore skips 3 bytes in front and leaves off 8 behind, 11 in
        // total.
        inflateInit2(&z, -15);
        z.next_in = const_cast<Bytef*>(file.data() + 3);
        z.avail_in = static_cast<uInt>(file.size() - 11);
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        // One call is enough because the whole input and room for the whole output are supplied up
        // front.
        inflate(&z, Z_FINISH);
        inflateEnd(&z);
    });
    std::printf("inflate: %.0f MB/s (zlib alone %.0f MB/s, ratio %.2f)\n",
                stream.size() / ours / 1e6, stream.size() / zlib_only / 1e6, ours / zlib_only);

    // BMP decode.
    const Bytes bmp = big_bitmap();
    const double parse = best_seconds(rounds, [&] {
        // A new reader per round makes each parse begin at the first byte.
        glimra::ByteReader in(bmp);
        QImage image;
        glimra::read_dib(in, image);
    });
    const double qt = best_seconds(rounds, [&] {
        QImage image;
        image.loadFromData(bmp.data(), static_cast<int>(bmp.size()), "BMP");
    });
    std::printf("bmp 1024x768x24: %.2f ms (Qt's reader %.2f ms, ratio %.2f)\n", parse * 1e3,
                qt * 1e3, parse / qt);

    // SkinLoad over 200 controls.
    const std::string path = "/tmp/glimra_bench_skin.bsk";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    for (int i = 0; i < 200; ++i) {
        QWidget* w = nullptr;
        // 200 controls over eight cases give 25 of each, but line edits fill two cases and so
        // number 50.
        switch (i % 8) {
            case 0:
                w = new QPushButton("Button");
                break;
            case 1:
                w = new QCheckBox("Check");
                break;
            case 2:
                w = new QLineEdit("Edit");
                break;
            case 3:
                w = new QComboBox;
                break;
            case 4:
                w = new QLabel("Label");
                break;
            case 5:
                w = new QSlider(Qt::Horizontal);
                break;
            case 6:
                w = new QProgressBar;
                break;
            default:
                w = new QLineEdit;
                break;
        }
        layout->addWidget(w);
    }
    // Widening char by char is valid only because the path is plain ASCII.
    const std::u16string upath(path.begin(), path.end());
    // Nothing unloads between rounds, so every round after the first loads over a skin that is
    // already in place.
    const double skin_load = best_seconds(rounds, [&] { SkinLoad(upath.c_str()); });
    std::printf("controls attached: %zu\n", glimra::SkinManager::instance().attachedCount());
    const double store_only = best_seconds(
        rounds, [&] { glimra::SkinStore::instance().load(QString::fromStdString(path)); });
    std::printf(
        "SkinLoad over 200 controls: %.2f ms (the file into the store alone %.2f ms, "
        "ratio %.2f)\n",
        skin_load * 1e3, store_only * 1e3, skin_load / store_only);

    // Paint time per control type: grab() of one control, skinned against the
    // same control with the skin unloaded.
    struct Kind {
        const char* name;
        std::function<QWidget*()> make;
    };
    const std::vector<Kind> kinds = {
        {"push button", [] { return new QPushButton("Button"); }},
        {"check box", [] { return new QCheckBox("Check"); }},
        {"edit", [] { return new QLineEdit("Edit"); }},
        {"combo box", [] { return new QComboBox; }},
        {"static", [] { return new QLabel("Label"); }},
        {"slider", [] { return new QSlider(Qt::Horizontal); }},
        {"progress bar",
         [] {
             auto* p = new QProgressBar;
             // With the default range of 0 to 100 this fills part of the bar, so the filled
             // section is painted too.
             p->setValue(40);
             return p;
         }},
    };
    const int paints = 200;
    for (const Kind& kind : kinds) {
        QWidget holder;
        QWidget* w = kind.make();
        // The holder now owns the control and deletes it at the end of each pass.
        w->setParent(&holder);
        w->setGeometry(0, 0, 160, 28);
        // The previous pass, or the load measurements before the loop, left a skin loaded; without
        // this call the plain figure would be taken with it.
        SkinUnLoad();
        const double plain = best_seconds(rounds, [&] {
            for (int i = 0; i < paints; ++i)
                w->grab();
        });
        SkinLoad(upath.c_str());
        const double skinned = best_seconds(rounds, [&] {
            for (int i = 0; i < paints; ++i)
                w->grab();
        });
        // Each timed run covers 200 grabs, so 0.01 s is reported as 50 us per paint.
        std::printf("paint %-12s %.1f us (unskinned %.1f us, ratio %.2f)\n", kind.name,
                    skinned / paints * 1e6, plain / paints * 1e6, skinned / plain);
    }
    SkinUnLoad();
    // Removed only here, because every pass of the loop above loads the file again.
    std::remove(path.c_str());
    return 0;
}

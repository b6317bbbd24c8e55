// The snapshot browser over 1000 snapshots of 1920 x 1080 (ffmpeg-made
// JPEGs): the time from asking for the listing to a listed page whose
// thumbnails are painted, the paint time of the list per scroll step, the
// time until every thumbnail is decoded (scaled, on the loader's worker),
// and the longest stall of the GUI thread meanwhile. The reference, in the
// same run: the same 1000 files decoded whole and scaled on the GUI thread,
// as a listing that loads each picture as it finds it would.
//
//   corvane_recordings_snapshots_bench [--count N]   (default 1000)
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "corvane/recordings/media_list.h"
#include "corvane/recordings/snapshot_browser.h"
#include "tests/support/files.h"
#include "tests/support/gui_stall.h"
#include "tests/support/media_referees.h"

namespace {

namespace fs = std::filesystem;
using corvane::recordings::MediaListing;
using corvane::recordings::SnapshotBrowser;

constexpr int kDefaultCount = 1000;
constexpr int kScrollSteps = 30;
constexpr int kStallTargetMs = 50;
constexpr int kDeadlineMs = 600000;

bool WaitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, kDeadlineMs);
}

// The rows the list shows now, all with their thumbnails.
bool PageHasThumbnails(SnapshotBrowser& browser) {
    auto* list = browser.list();
    MediaListing& listing = browser.listing();
    const int first = list->indexAt(QPoint(1, 1)).row();
    const int last = list->indexAt(QPoint(1, list->viewport()->height() - 2)).row();
    if (first < 0) return false;
    for (int row = first; row <= (last < 0 ? listing.Count() - 1 : last); ++row)
        if (!listing.model()->ThumbnailKnown(row)) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int count = kDefaultCount;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--count") == 0) count = std::max(1, std::atoi(argv[i + 1]));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    test_support::TempDir dir;
    const fs::path root = dir / "Snapshot";
    fs::create_directories(root / "DEVS0001");
    const std::string made = test_support::ffmpeg_says(
        {"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
         "testsrc2=size=1920x1080:rate=25", "-frames:v", std::to_string(count), "-q:v", "4",
         (root / "DEVS0001" / "2024-03-05(07-08-%04d).jpg").string()});
    if (!made.empty()) {
        std::printf("ffmpeg: %s\n", made.c_str());
        return 1;
    }

    // Reference: every picture decoded whole and scaled on the GUI thread.
    QElapsedTimer clock;
    clock.start();
    int decoded = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const QImage whole(QString::fromStdString(entry.path().string()));
        if (whole.width() == 1920 &&
            !whole.scaled(corvane::recordings::kThumbWidth, corvane::recordings::kThumbHeight)
                 .isNull())
            ++decoded;
    }
    const double reference_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (decoded != count) {
        std::printf("FAILED: the reference decoded %d of %d pictures\n", decoded, count);
        return 1;
    }

    corvane::recordings::SnapshotBrowserOptions options;
    options.devices = [] { return std::vector<std::string>{"DEVS0001"}; };
    options.folder = [root] { return root; };
    SnapshotBrowser browser(nullptr, options);
    browser.resize(1200, 800);
    browser.show();
    if (!WaitFor([&] { return !browser.listing().Pending() && browser.FileCount() == count; })) {
        std::printf("FAILED: the first listing did not come\n");
        return 1;
    }
    // Measured from here: a listing asked for, until its first page is
    // painted with every thumbnail.
    test_support::GuiStallWatch watch;
    clock.restart();
    browser.Refresh();
    if (!WaitFor([&] {
            return !browser.listing().Pending() && browser.FileCount() == count &&
                   PageHasThumbnails(browser);
        })) {
        std::printf("FAILED: no listed page with thumbnails\n");
        return 1;
    }
    browser.list()->viewport()->repaint();
    const double first_page_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;

    // Scroll page by page, painting each step at once.
    QScrollBar* bar = browser.list()->verticalScrollBar();
    double paint_total = 0, paint_max = 0;
    for (int step = 0; step < kScrollSteps; ++step) {
        bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
        QElapsedTimer paint;
        paint.start();
        browser.list()->viewport()->repaint();
        const double ms = static_cast<double>(paint.nsecsElapsed()) / 1e6;
        paint_total += ms;
        paint_max = std::max(paint_max, ms);
        if (std::getenv("BENCH_VERBOSE")) std::printf("step %d: %.2f ms\n", step, ms);
        QCoreApplication::processEvents();
    }
    // Every thumbnail, in the background.
    MediaListing& listing = browser.listing();
    if (!WaitFor([&] {
            for (int row = 0; row < listing.Count(); ++row)
                if (!listing.model()->ThumbnailKnown(row)) return false;
            return true;
        })) {
        std::printf("FAILED: not every thumbnail came\n");
        return 1;
    }
    const double all_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const int64_t stall = watch.longest_stall_ms();

    std::printf("%d snapshots of 1920x1080\n", count);
    std::printf("reference (decode whole + scale on the GUI thread): %9.1f ms (all %d decoded)\n",
                reference_ms, decoded);
    std::printf("browser: listed page painted with thumbnails:        %9.1f ms\n", first_page_ms);
    std::printf("browser: every thumbnail decoded (worker):           %9.1f ms\n", all_ms);
    std::printf("browser: paint per scroll step: mean %.2f ms, max %.2f ms (%d steps)\n",
                paint_total / kScrollSteps, paint_max, kScrollSteps);
    std::printf("browser: longest GUI stall %lld ms (target %d ms: %s; %llu ticks)\n",
                static_cast<long long>(stall), kStallTargetMs,
                stall <= kStallTargetMs ? "met" : "MISSED",
                static_cast<unsigned long long>(watch.ticks()));
    std::printf("time ratio (first painted page / reference): %.4f\n",
                first_page_ms / reference_ms);
    std::printf("time ratio (every thumbnail / reference): %.3f\n", all_ms / reference_ms);
    return 0;
}

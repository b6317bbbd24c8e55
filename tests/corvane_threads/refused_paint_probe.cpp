// One painting of the client while its GUI thread is refused new threads,
// in a process of its own: a paint that waits for ever for a pool thread
// that was never made cannot be ended from inside. The process starts as
// the client does, paints the case named by its argument with threads
// refused, paints it again once they are given, and ends; the test that
// runs it bounds how long that may take. Exit 0 when all went well.
//
//   refused_paint_probe tile | cloud_page | group_box | warm_up
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "corvane/account/device_tables.h"
#include "corvane/cloud/cloud_page.h"
#include "corvane/controls/look.h"
#include "corvane/controls/picture_cache.h"
#include "corvane/devices/device_list_model.h"
#include "corvane/devices/device_tile_delegate.h"
#include "corvane/lang/lang_table.h"
#include "platform/base/paths.h"
#include "platform/ui/paint_pool.h"
#include "tests/support/thread_refusal.h"

namespace {

namespace fs = std::filesystem;
using namespace corvane;

int Fail(const char* what) {
    std::fprintf(stderr, "refused_paint_probe: %s\n", what);
    return 1;
}

// A camera's thumbnail as the device list shows it, scaled down into the
// tile. Made without a painter: the first paint of the process is the one
// refused, so Qt's pool has no thread yet.
QImage CameraThumbnail() {
    QImage picture(640, 360, QImage::Format_ARGB32);
    picture.fill(QColor(30, 90, 160, 250));
    return picture;
}

// Paints `paint` with threads refused, then again with threads given.
int PaintRefusedAndAfter(const std::function<QImage()>& paint) {
    QImage refused;
    {
        test_support::ThreadRefusal refusal;
        if (!refusal.active()) return Fail(refusal.error().c_str());
        refused = paint();
    }
    if (refused.isNull()) return Fail("nothing was painted while threads were refused");
    if (paint().isNull()) return Fail("nothing was painted once threads were given");
    return 0;
}

int PaintTile() {
    account::g_remoteInfos.set_count(1);
    account::RemoteInfo& r = *account::g_remoteInfos.at(0);
    r.RemoteName = "Porch";
    r.SN = "SNPAINT01";
    r.State = 1;
    r.Thumbnail = CameraThumbnail();
    r.ThumbLoaded = true;
    devices::DeviceListModel model(account::g_remoteInfos);
    model.SetOrder({0});
    devices::DeviceTileDelegate delegate(devices::TilePictures::Load());
    return PaintRefusedAndAfter([&] {
        QImage tile(devices::kTileWidth, devices::kTileHeight, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&tile);
        QStyleOptionViewItem option;
        option.rect = tile.rect();
        delegate.paint(&painter, option, model.index(0));
        return tile;
    });
}

int PaintCloudPage() {
    cloud::CloudPage page(nullptr);
    page.resize(1280, 800);
    return PaintRefusedAndAfter([&] {
        // Two areas uncovered at once (a menu and a tooltip gone): the page
        // paints under a clip of two rectangles.
        QImage shot(page.size(), QImage::Format_ARGB32_Premultiplied);
        page.render(&shot, QPoint(), QRegion(0, 0, 1280, 300) + QRegion(0, 450, 1280, 300));
        return shot;
    });
}

int PaintGroupBox() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QGroupBox(QStringLiteral("Folders"), &window));
    window.resize(900, 600);
    return PaintRefusedAndAfter([&] { return window.grab().toImage(); });
}

// The warm-up refused its thread, then given one; then the application ends.
int WarmUp() {
    const fs::path folder =
        fs::temp_directory_path() / ("refused_paint_probe_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    for (int i = 0; i < 4; ++i)
        CameraThumbnail().save(
            QString::fromStdString((folder / (std::to_string(i) + ".png")).string()));
    auto wait_warm_up = [] {
        while (controls::PictureWarmUpRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    {
        test_support::ThreadRefusal refusal;
        if (!refusal.active()) return Fail(refusal.error().c_str());
        if (controls::WarmPictureCache({folder})) return Fail("a refused warm-up said it runs");
    }
    wait_warm_up();
    if (!controls::WarmPictureCache({folder})) return Fail("the warm-up was refused a thread");
    wait_warm_up();
    const size_t cached = controls::CountCachedPictures().pictures;
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (cached != 4) return Fail("the warm-up given a thread decoded nothing");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Fail("name one case");
    const std::string which = argv[1];
    int status = 0;
    {
        QApplication app(argc, argv);
        controls::look::Apply(app);
        lang::SetLanguageFile(platform::paths::resource("Language\\SimpEnglish.lang"));
        // As the client's start: the warm-up goes without it, to show that
        // it needs no pool.
        if (which != "warm_up" && !platform::ui::KeepPaintPoolThreads())
            return Fail("the paint pool's threads were not made");
        if (which == "tile") {
            status = PaintTile();
        } else if (which == "cloud_page") {
            status = PaintCloudPage();
        } else if (which == "group_box") {
            status = PaintGroupBox();
        } else if (which == "warm_up") {
            status = WarmUp();
        } else {
            return Fail("no such case");
        }
        lang::SetLanguageFile({});
    }  // the application's end waits for Qt's pool
    return status;
}

// Time to the first picture of a P2P device object after connect, per road
// (LAN link; UDP hole punching and TCP simultaneous open between two
// port-preserving NATs), in network namespaces against devsim, as a ratio
// against a reference measured in the same run on the same road: the bare
// link library's connect, start of live video and first video frame taken
// from its media channel.
//
// The device's figure runs from Connect to the first picture its media
// sink's decoder made (connect, start command, pump, ring, decode).
//
//   veltro_device_first_picture_bench [--rounds N]
// Needs root (namespaces); prints why and does nothing otherwise.
#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "halvex/kvp2p.h"
#include "platform/media/render/present_thread.h"
#include "tests/veltro_device/device_lab.h"
#include "veltro/device/p2p/p2p_device.h"
#include "veltro/device/p2p/p2p_payloads.h"
#include "veltro/media/channel/media_sink.h"
#include "veltro/media/channel/p2p_media_channel.h"

namespace {

using Clock = std::chrono::steady_clock;
using veltro_device_test::DeviceLab;
using veltro_device_test::Road;

constexpr auto kPictureDeadline = std::chrono::seconds(30);

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The reference: connect, start live video, take the first video frame.
double bare_first_frame(const DeviceLab& lab) {
    const veltro::LinkChoice choice = veltro::ChooseLinkType(lab.device_id());
    const auto start = Clock::now();
    P2pConnection* conn = nullptr;
    if (KVP2pConnCreate(lab.server().c_str(), choice.serial.c_str(), veltro_device_test::kUser,
                        veltro_device_test::kPassword, &conn, choice.link_type) != 0)
        return -1;
    double ms = -1;
    KVP2pConnOpenChannel(conn, KVP2P_MEDIA_CHANNEL, 0, veltro::kLiveVideoRingBytes,
                         veltro::kLiveVideoRecordBytes);
    const CmdStartVideoReq req = veltro::BuildStartVideoReq(101, 1, 0);
    if (KVP2pCmdStartLiveVideo(conn, &req) == 0) {
        while (Clock::now() - start < kPictureDeadline) {
            P2pFrameInfo info{};
            if (KVP2pConnGetFrame(conn, 0, &info, 100) != 1) continue;
            const bool video = info.frame_type == 1;
            KVP2pConnReleaseFrame(conn, 0, &info);
            if (video) {
                ms = ms_since(start);
                break;
            }
        }
    }
    KVP2pConnDestroy(conn);
    return ms;
}

// The device object: Connect to the first decoded picture.
double device_first_picture(DeviceLab& lab, QWidget& pane) {
    veltro::CP2pDevice device(lab.server(), lab.device_id(), veltro_device_test::kUser,
                              veltro_device_test::kPassword,
                              std::make_unique<veltro::CP2pMediaChannel>());
    device.GetMediaSink()->BindWindow(&pane, false);
    Clock::time_point start;
    bool started = false;
    lab.in_client([&] {
        start = Clock::now();
        started = device.Connect() == 0 && device.StartLiveVideo() == 0;
    });
    if (!started) return -1;
    while (Clock::now() - start < kPictureDeadline) {
        if (device.GetMediaSink()->DecoderStats().pictures > 0) {
            const double ms = ms_since(start);
            device.Close();
            return ms;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    device.Close();
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::atoi(argv[++i]);
    }
    std::string why;
    if (!netlab::Lab::available(&why)) {
        std::printf("no network namespaces (%s): nothing measured\n", why.c_str());
        return 0;
    }
    if (!std::getenv("CORVANE_BIN_DIR")) {
        const auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        setenv("CORVANE_BIN_DIR", dir.c_str(), 1);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    platform::render::present_machinery().Start();
    QWidget pane;
    pane.resize(352, 288);
    pane.show();

    struct RoadRow {
        const char* name;
        Road road;
    };
    std::printf("time to first picture after connect, median of %d rounds\n", rounds);
    std::printf("%-12s %14s %14s %8s\n", "road", "reference ms", "device ms", "ratio");
    for (const RoadRow row : {RoadRow{"LAN", Road::kLan}, RoadRow{"UDP punched", Road::kUdp},
                              RoadRow{"TCP", Road::kTcp}}) {
        DeviceLab lab;
        std::string error;
        if (!lab.up(row.road, &error)) {
            std::printf("%-12s lab failed: %s\n", row.name, error.c_str());
            continue;
        }
        std::vector<double> reference, device;
        for (int r = 0; r < rounds; ++r) {
            double ref = -1;
            lab.in_client([&] { ref = bare_first_frame(lab); });
            const double dev = device_first_picture(lab, pane);
            if (ref >= 0) reference.push_back(ref);
            if (dev >= 0) device.push_back(dev);
        }
        const double ref_ms = median(reference);
        const double dev_ms = median(device);
        std::printf("%-12s %14.1f %14.1f %8.2f   (%zu/%zu rounds ok)\n", row.name, ref_ms, dev_ms,
                    ref_ms > 0 ? dev_ms / ref_ms : 0.0, reference.size(), device.size());
    }
    return 0;
}

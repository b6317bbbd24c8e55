// Resident memory over many GetSearchListRecord calls of the playback
// members (the first connects the playback device, each searches its
// recordings by time over that kept link and hands the list back as bytes),
// against the same number of bare device objects connected, searched and
// closed in the same run, over a LAN link in network namespaces against
// devsim.
//
// Prints the resident size after a warm-up and at the end of each run, the
// growth per call, and the ratio of the members' growth to the reference's.
//
//   veltro_playback_search_memory_bench [--calls N]   (default 200; a
//   reference call takes about as long as the link library's LAN lookup,
//   1.3 s)
// Needs root (namespaces); prints why and does nothing otherwise.
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/veltro_device/device_lab.h"
#include "veltro/device/p2p/p2p_device.h"
#include "veltro/media/channel/p2p_media_channel.h"
#include "veltro/playback/playback_members.h"

namespace {

using veltro_device_test::DeviceLab;
using veltro_device_test::Road;

constexpr int kDefaultCalls = 200;
constexpr int kWarmUpCalls = 10;

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages_total = 0, pages_resident = 0;
    statm >> pages_total >> pages_resident;
    return pages_resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::vector<uint8_t> SearchAll() {
    return {10,   0, 0, 0, 1, 0, 0, 0, 1,    0, 0xE8, 3,  0,  0,  0,  0,
            0xD0, 7, 1, 1, 0, 0, 0, 0, 0x33, 8, 12,   31, 23, 59, 59, 0};
}

CmdSearchRecordReq SearchRequest() {
    CmdSearchRecordReq request{};
    request.record_count = 10;
    request.page = 1;
    request.new_search = 1;
    request.channel = 1000;
    request.begin = {2000, 1, 1, 0, 0, 0, 0};
    request.end = {2099, 12, 31, 23, 59, 59, 0};
    return request;
}

struct Run {
    long warm_kib = 0;
    long end_kib = 0;
    int lists = 0;
};

template <class Call>
Run Measure(DeviceLab& lab, int calls, Call call) {
    Run run;
    lab.in_client([&] {
        for (int i = 0; i < calls + kWarmUpCalls; ++i) {
            if (i == kWarmUpCalls) run.warm_kib = ResidentKiB();
            if (call()) ++run.lists;
        }
        run.end_kib = ResidentKiB();
    });
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    int calls = kDefaultCalls;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--calls") == 0) calls = std::max(1, std::atoi(argv[i + 1]));
    }
    if (geteuid() != 0) {
        std::printf("needs root for network namespaces; nothing measured\n");
        return 0;
    }
    QApplication app(argc, argv);
    DeviceLab lab;
    std::string error;
    if (!lab.up(Road::kLan, &error)) {
        std::printf("lab: %s\n", error.c_str());
        return 1;
    }
    const Run reference = Measure(lab, calls, [&] {
        veltro::CP2pDevice device(lab.server(), lab.device_id(), veltro_device_test::kUser,
                                  veltro_device_test::kPassword,
                                  std::make_unique<veltro::CP2pMediaChannel>());
        if (device.Connect() != 0) return false;
        const bool listed = device.SearchRecordsByTime(SearchRequest()) != nullptr;
        device.Close();
        return listed;
    });
    veltro::PlaybackMembers members;
    const Run measured = Measure(lab, calls, [&] {
        const auto result =
            members.GetSearchListRecord(lab.server(), lab.device_id(), veltro_device_test::kUser,
                                        veltro_device_test::kPassword, SearchAll());
        return std::holds_alternative<std::vector<uint8_t>>(result);
    });
    const auto per_call = [calls](const Run& run) {
        return static_cast<double>(run.end_kib - run.warm_kib) / calls;
    };
    std::printf("calls %d (after %d warm-up)\n", calls, kWarmUpCalls);
    std::printf(
        "reference (device connect, search, close): %ld -> %ld KiB, %.3f KiB/call, %d lists\n",
        reference.warm_kib, reference.end_kib, per_call(reference), reference.lists);
    std::printf(
        "GetSearchListRecord:                       %ld -> %ld KiB, %.3f KiB/call, %d lists\n",
        measured.warm_kib, measured.end_kib, per_call(measured), measured.lists);
    const double ref = per_call(reference);
    if (ref > 0.0)
        std::printf("growth ratio (members / reference): %.2f\n", per_call(measured) / ref);
    return 0;
}

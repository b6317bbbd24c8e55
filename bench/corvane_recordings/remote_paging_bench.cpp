// Paging through a device's recordings as the recordings browser does:
// five pages of 50 from devsim (through NATs in network namespaces, UDP
// hole punching through the rendezvous server), each a GetSearchListRecord
// of the playback members. Measured: the time per page when the pages of
// one device keep its link, against a new link per page (a fresh playback
// device for each, as every page cost before) in the same run.
//
//   CORVANE_BIN_DIR=<build>/bin corvane_recordings_paging_bench [--rounds N]
// (default 3 rounds; CORVANE_BIN_DIR is where devsim and rendezvous are).
// Needs root (namespaces); prints why and does nothing otherwise.
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corvane/recordings/record_search.h"
#include "tests/veltro_device/device_lab.h"
#include "veltro/playback/playback_members.h"

namespace {

using corvane::recordings::DecodeRecordPage;
using corvane::recordings::EncodeSearchRequest;
using corvane::recordings::SearchRequest;
using veltro_device_test::DeviceLab;
using veltro_device_test::Road;

constexpr int kPages = 5;
constexpr int kRecordings = kPages * corvane::recordings::kRecordsPerPage;
constexpr int kDefaultRounds = 3;

std::vector<uint8_t> PageRequest(int page) {
    SearchRequest request;
    request.page = page;
    request.new_search = page == 1 ? 1 : 0;
    request.channel = corvane::recordings::kAllChannels;
    request.begin = {2000, 1, 1, 0, 0, 0};
    request.end = {2099, 12, 31, 23, 59, 59};
    const auto bytes = EncodeSearchRequest(request);
    return {bytes.begin(), bytes.end()};
}

struct Run {
    double ms = 0;
    int full_pages = 0;  // pages that came back with 50 rows
};

// Five pages, page i through `members_for(i)`.
template <class MembersFor>
Run Pages(DeviceLab& lab, MembersFor members_for) {
    Run run;
    lab.in_client([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int page = 1; page <= kPages; ++page) {
            const auto result = members_for(page).GetSearchListRecord(
                lab.server(), lab.device_id(), veltro_device_test::kUser,
                veltro_device_test::kPassword, PageRequest(page));
            if (const auto* list = std::get_if<std::vector<uint8_t>>(&result)) {
                const auto rows = DecodeRecordPage(*list, corvane::recordings::kRecordsPerPage);
                if (rows && rows->records.size() == 50u && rows->total == kRecordings)
                    ++run.full_pages;
            }
        }
        run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
    });
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = kDefaultRounds;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    if (geteuid() != 0) {
        std::printf("needs root for network namespaces; nothing measured\n");
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DeviceLab lab;
    lab.set_device_args({"--p2p-recordings", std::to_string(kRecordings)});
    std::string error;
    if (!lab.up(Road::kUdp, &error)) {
        std::printf("lab: %s\n", error.c_str());
        return 1;
    }
    double kept_ms = 0, fresh_ms = 0;
    int kept_pages = 0, fresh_pages = 0;
    for (int round = 0; round < rounds; ++round) {
        // Made and destroyed on this (GUI) thread, used on the client's.
        std::vector<std::unique_ptr<veltro::PlaybackMembers>> fresh;
        for (int page = 0; page < kPages; ++page)
            fresh.push_back(std::make_unique<veltro::PlaybackMembers>());
        const Run reference =
            Pages(lab, [&](int page) -> veltro::PlaybackMembers& { return *fresh[page - 1]; });
        fresh.clear();
        veltro::PlaybackMembers kept;
        const Run measured = Pages(lab, [&](int) -> veltro::PlaybackMembers& { return kept; });
        kept_ms += measured.ms;
        fresh_ms += reference.ms;
        kept_pages += measured.full_pages;
        fresh_pages += reference.full_pages;
    }
    const int pages = rounds * kPages;
    std::printf("%d rounds of %d pages of 50 (devsim, UDP hole punching)\n", rounds, kPages);
    std::printf("new link per page (reference): %8.1f ms/page, %d of %d pages full\n",
                fresh_ms / pages, fresh_pages, pages);
    std::printf("link kept for the device:      %8.1f ms/page, %d of %d pages full\n",
                kept_ms / pages, kept_pages, pages);
    if (fresh_pages != pages || kept_pages != pages) {
        std::printf("FAILED: not every page came back full\n");
        return 1;
    }
    std::printf("time ratio (kept / new link): %.3f\n", kept_ms / fresh_ms);
    return 0;
}

// corvane_xml_bench: the client's reply-file reader on a device list of 2000
// devices (about 1 MB, GBK names, every attribute of the account server's
// form), against Qt's QXmlStreamReader on the same file in the same run.
//
//   parse    LoadFile alone: read, index, no text cut out
//   devices  ReadRemoteList: LoadFile and every attribute of every Remote
//            into the device table (what the client does after a login)
//   qt       QXmlStreamReader over the same file: every element and every
//            attribute value (the referee must see all 2000 devices and all
//            their attributes, else the run fails)
//
// Target: devices under 10 ms. The best of --rounds N (default 20) counts.
#include <unistd.h>
#include <QByteArray>
#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "corvane/account/device_replies.h"
#include "corvane/account/device_tables.h"
#include "corvane/xml/xml_reader.h"
#include "tests/corvane_ground/reply_fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kDevices = 2000;
constexpr double kTargetMs = 10.0;

double best_ms(int rounds, const std::function<void()>& work) {
    double best = 1e12;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        work();
        best =
            std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

struct QtCount {
    int64_t remotes = 0;
    int64_t attributes = 0;
    int64_t value_chars = 0;
    bool error = false;
};

QtCount qt_read(const std::filesystem::path& file) {
    QtCount count;
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly)) {
        count.error = true;
        return count;
    }
    const QByteArray bytes = f.readAll();
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("Remote")) ++count.remotes;
        for (const QXmlStreamAttribute& a : xml.attributes()) {
            ++count.attributes;
            count.value_chars += a.value().size();
        }
    }
    count.error = xml.hasError();
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 20;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[++i]));

    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("corvane_xml_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "rduan.xsf";
    {
        const std::string reply = corvane_fixtures::device_list_reply(kDevices);
        FILE* out = std::fopen(file.c_str(), "wb");
        if (!out || std::fwrite(reply.data(), 1, reply.size(), out) != reply.size()) return 2;
        std::fclose(out);
    }
    const auto size = std::filesystem::file_size(file);
    const size_t attributes_per_device = corvane_fixtures::account_device(0).size();

    // The referee first: it must have read everything.
    const QtCount reference = qt_read(file);
    if (reference.error || reference.remotes != kDevices ||
        reference.attributes != static_cast<int64_t>(kDevices * attributes_per_device + 1)) {
        std::fprintf(stderr,
                     "referee did not read the file: error %d, %lld devices, %lld attributes\n",
                     reference.error, static_cast<long long>(reference.remotes),
                     static_cast<long long>(reference.attributes));
        return 1;
    }
    auto table =
        std::make_unique<corvane::account::DeviceTable>(corvane::account::kMaxAccountDevices);
    const auto ours =
        corvane::account::ReadRemoteList(file, corvane::account::RemoteListForm::kAccount, *table);
    if (!ours.loaded || ours.records != kDevices ||
        table->at(kDevices - 1)->SN != corvane_fixtures::account_device(kDevices - 1)[3].second) {
        std::fprintf(stderr, "the reader did not read the file\n");
        return 1;
    }

    const double parse_ms = best_ms(rounds, [&] {
        corvane::xml::CXmlReader reader;
        if (!reader.LoadFile(file)) std::abort();
    });
    const double devices_ms = best_ms(rounds, [&] {
        corvane::account::ReadRemoteList(file, corvane::account::RemoteListForm::kAccount, *table);
    });
    const double qt_ms = best_ms(rounds, [&] {
        if (qt_read(file).remotes != kDevices) std::abort();
    });

    std::printf("file: %d devices, %llu bytes, %zu attributes each; best of %d rounds\n", kDevices,
                static_cast<unsigned long long>(size), attributes_per_device, rounds);
    std::printf("parse    %8.3f ms\n", parse_ms);
    std::printf("devices  %8.3f ms  (target < %.0f ms: %s)\n", devices_ms, kTargetMs,
                devices_ms < kTargetMs ? "met" : "MISSED");
    std::printf("qt       %8.3f ms  (QXmlStreamReader, every element and attribute)\n", qt_ms);
    std::printf("ratio devices / qt = %.2f, parse / qt = %.2f\n", devices_ms / qt_ms,
                parse_ms / qt_ms);
    std::filesystem::remove_all(dir);
    return 0;
}

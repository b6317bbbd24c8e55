#include "corvane/devices/device_list_loader.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "corvane/account/device_names.h"
#include "corvane/account/device_replies.h"
#include "corvane/app/thread_start.h"
#include "corvane/devices/local_list_worker.h"
#include "corvane/devices/thumbnails.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"

namespace corvane::devices {

using account::DeviceTable;
using account::RemoteInfo;

DeviceListFiles DefaultDeviceListFiles() {
    return DeviceListFiles{platform::paths::from_windows(kAccountListFile),
                           platform::paths::from_windows(kLocalListFile),
                           platform::paths::from_windows(kStorageStatesFile),
                           platform::paths::from_windows(kOpenedDevicesFile)};
}

void FillThumbnail(RemoteInfo& record, std::string_view account_user) {
    record.Thumbnail = QImage();
    record.ThumbWidth = 0;
    record.ThumbHeight = 0;
    record.ThumbLoaded = 0;
    const auto path = ThumbnailPath(account_user, record.SN);
    record.ThumbnailPath = path ? path->string() : std::string();
    if (!path) return;
    QImage image = ReadThumbnail(*path);
    if (image.isNull()) return;
    record.ThumbWidth = image.width();
    record.ThumbHeight = image.height();
    record.Thumbnail = std::move(image);
    record.ThumbLoaded = 1;
}

namespace {

void MarkLoaded(RemoteInfo& r) {
    r.State = account::kStateUntested;
    r.NotViewed = 0;
    r.Online = 1;
    r.TestPending = 1;
}

}  // namespace

std::optional<std::vector<int32_t>> FillDeviceTables(const DeviceListSources& sources,
                                                     DeviceTable& remote, DeviceTable& lan,
                                                     account::StorageStateTable& storage,
                                                     bool* states_read) {
    const DeviceListFiles& files = sources.files;
    const bool read = account::ReadStorageStates(files.storage_states, storage).loaded;
    if (states_read) *states_read = read;

    if (sources.cloud_login) {
        lan.set_count(0);
        account::ReadRemoteList(files.local_list, account::RemoteListForm::kLocal, lan);
        for (RemoteInfo& l : lan.valid())
            l.Server = sources.default_server;
        if (lan.count() < 0) lan.set_count(0);

        if (!account::ReadRemoteList(files.account_list, account::RemoteListForm::kAccount, remote)
                 .loaded)
            return std::nullopt;
        for (RemoteInfo& r : remote.valid()) {
            r.OnLan = 0;
            r.Kind = account::kKindAccountOnly;
            for (const RemoteInfo& l : lan.valid()) {
                if (l.SN != r.SN) continue;
                r.DomainInfo = l.DomainInfo;
                r.TcpPort = l.TcpPort;
                r.Kind = account::kKindOnLan;
                r.OnLan = 1;
                break;
            }
            CopyStorageState(r, storage);
            MarkLoaded(r);
        }
    } else {
        // No file means no search has written it (the search writes one
        // even when nothing answers): that is not a LAN without devices.
        remote.set_count(0);
        if (!account::ReadRemoteList(files.local_list, account::RemoteListForm::kLocal, remote)
                 .loaded)
            return std::nullopt;
        if (remote.count() < 0) remote.set_count(0);
        for (RemoteInfo& r : remote.valid()) {
            r.Server = sources.default_server;
            r.Kind = account::kKindOnLan;
            r.OnLan = 0;
            MarkLoaded(r);
        }
    }

    const platform::ini::IniFile opened(files.opened_devices);
    const auto doc = opened.load();
    std::deque<int32_t> order;
    int32_t index = 0;
    for (RemoteInfo& r : remote.valid()) {
        std::string ipc;
        if (const auto section = account::DeviceSectionName(sources.account_user, r.SN);
            section && doc)
            ipc = doc->get(*section, kOpenedKey).value_or(std::string());
        FillThumbnail(r, sources.account_user);
        r.Opened = ipc.empty() ? 0 : 1;
        if (ipc.empty())
            order.push_front(index);
        else
            order.push_back(index);
        ++index;
    }
    return std::vector<int32_t>(order.begin(), order.end());
}

// Tables filled by the worker, swapped in by the GUI thread.
struct DeviceListLoader::Filled {
    account::DeviceTable remote{account::kMaxAccountDevices};
    account::DeviceTable lan{account::kMaxLanDevices};
    account::StorageStateTable storage{account::kMaxStorageStates};
    bool states_read = false;
    // The states held when the fill began.
    uint64_t states_generation = 0;
    std::optional<std::vector<int32_t>> order;
};

DeviceListLoader::DeviceListLoader(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &DeviceListLoader::Try);
}

DeviceListLoader::~DeviceListLoader() {
    // A fill ends on its own within the files' read; its answer is dropped
    // with this object.
    if (worker_.joinable()) worker_.join();
}

void DeviceListLoader::Start(DeviceListSources sources, int retries) {
    timer_.stop();
    ++generation_;  // a fill still running belongs to the earlier start
    stopped_ = false;
    sources_ = std::move(sources);
    left_ = retries;
    Try();
}

void DeviceListLoader::Stop() {
    timer_.stop();
    ++generation_;
    stopped_ = true;
}

void DeviceListLoader::Try() {
    // The LAN search refused its thread before (when the login dialog
    // opened, or at the local login) is asked for again by its reader; a
    // local list still being written is waited for, within the same tries.
    RestartRefusedLocalListWorker(sources_.account_user);
    if (LocalListWorkerRunning() && left_-- > 0) {
        timer_.start(retry_ms_);
        return;
    }
    if (filling_) {
        // The running fill's answer finds a newer generation and tries again.
        return;
    }
    if (worker_.joinable()) worker_.join();  // ended: its answer came
    filling_ = true;
    const uint64_t generation = generation_;
    // A storage-state reply that cannot be read leaves the states as they
    // were: the fill starts from them.
    auto storage = std::make_shared<account::StorageStateTable>(account::kMaxStorageStates);
    storage->assign(account::g_storageStates);
    account::StorageReplies* replies = account::StorageReplies::instance();
    const uint64_t states_generation = replies ? replies->states_generation() : 0;
    const bool started = app::StartThread(
        worker_, [this, generation, storage, states_generation, sources = sources_] {
            auto filled = std::make_shared<Filled>();
            filled->storage.swap(*storage);
            filled->states_generation = states_generation;
            filled->order = FillDeviceTables(sources, filled->remote, filled->lan, filled->storage,
                                             &filled->states_read);
            QMetaObject::invokeMethod(
                this, [this, generation, filled] { TakeFilled(generation, filled); },
                Qt::QueuedConnection);
        });
    if (started) return;
    // Refused: a try that read nothing, tried again on the timer while tries
    // are left.
    filling_ = false;
    TryAgainOrFail();
}

void DeviceListLoader::TakeFilled(uint64_t generation, std::shared_ptr<Filled> filled) {
    filling_ = false;
    if (stopped_) return;
    if (generation != generation_) {
        Try();  // started again meanwhile: fill for the newer start
        return;
    }
    // As the tables were filled in place: the LAN list and the storage
    // states always (unless only a list may change them), the account's
    // devices only when their list was read.
    const bool commit = filled->order || !commit_only_a_list_;
    if (commit) account::g_lanRemoteInfos.swap(filled->lan);
    if (filled->order) account::g_remoteInfos.swap(filled->remote);
    // States taken while the fill ran (a late reply of the sign-in's) are
    // newer than those the fill read: they stay, and the devices take them.
    account::StorageReplies* replies = account::StorageReplies::instance();
    const bool newer_held = replies && replies->states_generation() != filled->states_generation;
    if (commit && filled->states_read && !newer_held) {
        if (replies) {
            replies->TakeStates(filled->storage);
        } else {
            account::g_storageStates.swap(filled->storage);
        }
    } else if (filled->order) {
        for (account::RemoteInfo& r : account::g_remoteInfos.valid())
            CopyStorageState(r, account::g_storageStates);
    }
    if (filled->order) {
        emit Loaded(*filled->order);
        return;
    }
    TryAgainOrFail();
}

void DeviceListLoader::TryAgainOrFail() {
    if (left_-- > 0) {
        timer_.start(retry_ms_);
        return;
    }
    emit Failed();
}

}  // namespace corvane::devices

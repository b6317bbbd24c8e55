// Loading the device list: the account's devices (rduan.xsf) merged with
// the LAN's (unrduan.xsf), their storage states (OpenState.xsf), which of
// them were opened before (IpcInf.xin) and their thumbnails.
//
// The account's list may still be on its way when the panel starts (the
// login's request writes it), so `DeviceListLoader` tries again on a timer
// chain: the GUI thread never waits for the file. Reading and merging the
// files (2000 devices take longer than a frame) runs on a worker that fills
// tables of its own; the GUI thread then swaps them in.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvane/account/device_tables.h"
#include "corvane/account/storage_replies.h"

namespace corvane::devices {

inline constexpr const char* kAccountListFile = ".\\rduan.xsf";
inline constexpr const char* kLocalListFile = ".\\unrduan.xsf";
inline constexpr const char* kStorageStatesFile = ".\\OpenState.xsf";
inline constexpr const char* kOpenedDevicesFile = ".\\IpcInf.xin";
inline constexpr const char* kOpenedKey = "IPC";

// Further tries of the account's list, and the pause before each.
inline constexpr int kAccountListRetries = 10;
inline constexpr int kAccountListRetryMs = 300;

struct DeviceListFiles {
    std::filesystem::path account_list;
    std::filesystem::path local_list;
    std::filesystem::path storage_states;
    std::filesystem::path opened_devices;
};

// The files in the data folder.
DeviceListFiles DefaultDeviceListFiles();

struct DeviceListSources {
    bool cloud_login = true;
    std::string account_user;
    // The server given to LAN devices (the default rendezvous host).
    std::string default_server;
    DeviceListFiles files;
};

// Fills the thumbnail fields of a record from its file (path set, picture
// loaded when the file is a picture, else cleared).
void FillThumbnail(account::RemoteInfo& record, std::string_view account_user);

using account::CopyStorageState;

// Fills `remote` (and, for a cloud login, `lan` first) from the files and
// returns the record indexes in list order: devices never opened go to the
// top (the later one above), opened ones to the end. Nothing when the list
// that decides (the account's for a cloud login, the LAN's for a local one)
// cannot be read: the tables are then as they were, except the LAN list of
// a cloud login. A list that was read and names no device is an empty list.
// `storage` is read first (left as it was when its reply cannot be read;
// `states_read` says which).
std::optional<std::vector<int32_t>> FillDeviceTables(const DeviceListSources& sources,
                                                     account::DeviceTable& remote,
                                                     account::DeviceTable& lan,
                                                     account::StorageStateTable& storage,
                                                     bool* states_read = nullptr);

// Loads the list, trying the account's list again on a timer while it is
// missing, and waiting within the same tries for the LAN search that writes
// the local list (asked for again when its thread was refused). GUI thread.
class DeviceListLoader : public QObject {
    Q_OBJECT
public:
    explicit DeviceListLoader(QObject* parent = nullptr);
    ~DeviceListLoader() override;

    void set_retry(int retries, int retry_ms) {
        retries_ = retries;
        retry_ms_ = retry_ms;
    }
    // Starts (again); an earlier load still waiting is dropped.
    void Start(DeviceListSources sources) { Start(std::move(sources), retries_); }
    // The same with `retries` further tries instead of the set ones (0:
    // one look at what the files hold now).
    void Start(DeviceListSources sources, int retries);
    // Drops the load under way: nothing more is signalled for it.
    void Stop();
    bool running() const { return !stopped_ && (timer_.isActive() || filling_); }
    // A load that gets no list leaves the LAN list and the storage states
    // as they were too (a load of the program's own, not the person's).
    void set_commit_only_a_list(bool only) { commit_only_a_list_ = only; }

signals:
    // The tables are filled; `order` is the list order of record indexes.
    void Loaded(const std::vector<int32_t>& order);
    // The list that decides never came: the list stays empty.
    void Failed();

private:
    struct Filled;
    void Try();
    void TakeFilled(uint64_t generation, std::shared_ptr<Filled> filled);
    void TryAgainOrFail();

    QTimer timer_;
    std::thread worker_;
    bool filling_ = false;
    uint64_t generation_ = 0;
    DeviceListSources sources_;
    int retries_ = kAccountListRetries;
    int retry_ms_ = kAccountListRetryMs;
    int left_ = 0;
    bool stopped_ = false;
    bool commit_only_a_list_ = false;
};

}  // namespace corvane::devices

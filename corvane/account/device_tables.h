// The device record and the client's program-wide device tables.
//
// Every device the client knows is one `RemoteInfo`; the tables have a fixed
// number of records and a count of valid ones beside them. A reader that
// fills a table stops at its end (see device_replies.h), so no reply can
// write past it. Texts are UTF-8.
//
// Threads: records are read and written on the GUI thread. A worker that
// learns something about a device (a connection test, a thumbnail) hands
// its result to the GUI thread, which writes the record; no two threads
// touch a record at once.
#pragma once

#include <QImage>
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::account {

inline constexpr int32_t kMaxAccountDevices = 2000;
inline constexpr int32_t kMaxLanDevices = 2000;
inline constexpr int32_t kMaxStorageStates = 100;
inline constexpr int32_t kChannelNameCount = 4;

// `RemoteInfo::Kind`: how the device list reaches the device.
inline constexpr int32_t kKindOnLan = 3;        // found by the LAN search too: a LAN link
inline constexpr int32_t kKindAccountOnly = 6;  // only in the account's list: a P2P link
// `RemoteInfo::RemoteType` of the local list's devices.
inline constexpr int32_t kRemoteTypeLocal = 6;
// `RemoteInfo::State` values with a meaning of their own; 1, 2, 3 are the
// LAN, UDP and TCP links, anything else is "not reachable".
inline constexpr int32_t kStateUntested = -1;
inline constexpr int32_t kStateFactoryPassword = 10;
inline constexpr int32_t kStateSettingsFailed = 2024;

struct RemoteInfo {
    int32_t RemoteType = 0;
    std::string RemoteID;  // the server's id of the binding, sent back on rename and delete
    std::string DomainInfo;
    std::string ViewUser;
    std::string ViewUserPwd;
    std::string RemoteName;
    int32_t TcpPort = 0;
    int32_t UdpPort = 0;
    int32_t ChannelCount = 0;  // DevNum (account list) or ChannelNum (local list)
    std::array<std::string, kChannelNameCount> ChannelName;
    std::string Mac;
    std::string Domainname;
    std::string SN;  // the device's identity everywhere
    int32_t Online = 0;
    int32_t Kind = 0;
    int32_t Group = 0;
    int32_t State = 0;
    uint8_t NotViewed = 0;
    uint8_t TestPending = 0;
    std::string Server;  // the device's rendezvous server
    QImage Thumbnail;
    int32_t ThumbWidth = 0;
    int32_t ThumbHeight = 0;
    std::string ThumbnailPath;
    uint8_t ThumbLoaded = 0;
    std::string StorageUrl;
    std::string StorageUser;
    std::string StoragePwd;
    int32_t CloudFileCount = 0;
    int64_t UsedCloudSpace = 0;  // bytes: can pass 2 GiB
    std::string ServerTypeID;
    std::string IsOpen;  // "1" opened, "0" not
    std::string StorageToken;
    std::string StorageServer;
    uint8_t OnLan = 0;
    uint8_t Opened = 0;
};

// The cloud-storage state of one device.
struct StorageStateRecord {
    std::string ID;
    std::string KVID;  // the device's serial number
    std::string DevicesName;
    std::string Storageserver;
    std::string Storagetoken;
    std::string ServerTypeID;
    std::string EffectTime;
    std::string dotype;
    std::string Longs;
    std::string IsOpen;
};

// A table of `capacity` records, all there from the start, and the number of
// valid ones (-1 before the first load). Records past the count keep old
// contents and are not read.
template <typename Record>
class RecordTable {
public:
    explicit RecordTable(int32_t capacity) : records_(static_cast<size_t>(capacity)) {}
    RecordTable(const RecordTable&) = delete;
    RecordTable& operator=(const RecordTable&) = delete;

    int32_t capacity() const { return static_cast<int32_t>(records_.size()); }
    int32_t count() const { return count_; }
    void set_count(int32_t count) { count_ = std::clamp(count, -1, capacity()); }

    // A record by index; nothing outside the table.
    Record* at(int32_t index) {
        return index >= 0 && index < capacity() ? &records_[static_cast<size_t>(index)] : nullptr;
    }
    const Record* at(int32_t index) const {
        return index >= 0 && index < capacity() ? &records_[static_cast<size_t>(index)] : nullptr;
    }
    // The valid records.
    std::span<Record> valid() {
        return std::span<Record>(records_).first(static_cast<size_t>(std::max(count_, 0)));
    }
    std::span<const Record> valid() const {
        return std::span<const Record>(records_).first(static_cast<size_t>(std::max(count_, 0)));
    }
    // Takes the records and the count of `other`.
    void assign(const RecordTable& other) {
        records_ = other.records_;
        count_ = other.count_;
    }
    // Exchanges the contents with `other` (a table filled off the GUI thread
    // takes the place of the one the GUI thread shows).
    void swap(RecordTable& other) noexcept {
        records_.swap(other.records_);
        std::swap(count_, other.count_);
    }

private:
    std::vector<Record> records_;
    int32_t count_ = -1;
};

using DeviceTable = RecordTable<RemoteInfo>;
using StorageStateTable = RecordTable<StorageStateRecord>;

// The account's devices (the device list's item data indexes this table).
extern DeviceTable g_remoteInfos;
// The local network's devices, against which the account's are matched.
extern DeviceTable g_lanRemoteInfos;
// The cloud-storage state of the account's devices.
extern StorageStateTable g_storageStates;

// The account's device at `index` when that record still holds the device
// `sn`: an index kept while the event loop ran (a reply, a dialog) may
// meanwhile stand for another device, the list having been loaded again.
// Null otherwise.
RemoteInfo* DeviceAt(int32_t index, std::string_view sn);
// The index of the account's device `sn` now: `was` while that record still
// holds it, else where it is listed; -1 when it is not.
int32_t DeviceIndex(std::string_view sn, int32_t was);

}  // namespace corvane::account

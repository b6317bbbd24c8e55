// The device's own picture, streamed into a file.
#include <cstdio>
#include <memory>

#include "halvex/commands/command_kinds.h"
#include "halvex/kvp2p.h"

using namespace halvex::commands;

namespace {

// The file of one snapshot: created at the first chunk, removed unless the
// whole picture came.
class SnapshotFile {
public:
    explicit SnapshotFile(const char* path) : path_(path) {}
    ~SnapshotFile() {
        file_.reset();
        if (created_ && !complete_) std::remove(path_);
    }
    SnapshotFile(const SnapshotFile&) = delete;
    SnapshotFile& operator=(const SnapshotFile&) = delete;

    bool append(Bytes chunk) {
        if (!created_) {
            file_.reset(std::fopen(path_, "wb"));
            created_ = file_ != nullptr;
        }
        if (!file_) return false;
        return chunk.empty() ||
               std::fwrite(chunk.data(), 1, chunk.size(), file_.get()) == chunk.size();
    }

    bool finish() {
        if (!append({})) return false;
        complete_ = std::fclose(file_.release()) == 0;
        return complete_;
    }

private:
    struct Close {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    const char* path_;
    std::unique_ptr<std::FILE, Close> file_;
    bool created_ = false;
    bool complete_ = false;
};

}  // namespace

extern "C" {

KVP2P_API int KVP2pCmdSnapshot(P2pConnection* conn, const char* file) {
    if (file == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    return guarded([&] {
        std::array<uint8_t, 8> request;
        platform::store_le32(request.data(), static_cast<uint32_t>(kSnapshotRequest[0]));
        platform::store_le32(request.data() + 4, static_cast<uint32_t>(kSnapshotRequest[1]));
        uint32_t sequence = 0;
        const int sent = send_request(conn, code::kSnapshot, request, &sequence);
        if (sent != KVP2P_OK) return sent;

        // Chunks of this request only: a late chunk of an earlier snapshot
        // would corrupt the picture.
        SnapshotFile out(file);
        const int result =
            collect(conn, code::kSnapshot, sequence, kSnapshotChunkTimeoutMs,
                    [&](Bytes chunk) { return out.append(chunk) ? 0 : int{KVP2P_ERR_FILE}; });
        if (result == KVP2P_ERR_FILE) return result;
        if (result < 0) return 105;  // time-out or link ended while waiting
        if (result != KVP2P_OK) return result;
        return out.finish() ? int{KVP2P_OK} : int{KVP2P_ERR_FILE};
    });
}

}  // extern "C"

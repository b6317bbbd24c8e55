// The exported device commands: reboot, alarm output, snapshot, users, file
// listing, presets and cruise routes, PTZ and the RS-485 relay.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "zandor/config/config_api.h"
#include "zandor/config/config_bodies.h"
#include "zandor/config/config_keys.h"
#include "zandor/config/config_parse.h"
#include "zandor/config/config_run.h"
#include "common/devtext/ctp_codes.h"
#include "zandor/common_names.h"

using namespace zandor;

namespace {

// Writes a snapshot reply's body: the file is created at the first block.
struct SnapshotWriter {
    // Borrowed from the caller of CTPSnapshot. It is read at the first block, so it has to stay
    // valid while the command runs.
    const char* path;
    std::FILE* file = nullptr;
    // Set by a failed open or a short write. The callback can only answer 0 or 1, so this flag is
    // how CTPSnapshot tells a local file error from the command's own result.
    bool failed = false;

    // Closes the file on every way out of CTPSnapshot. The pointer is still null when no block
    // arrived, hence the test.
    ~SnapshotWriter() {
        if (file) std::fclose(file);
    }

    // Static so that its address fits a plain callback pointer; the context carries the writer. It
    // returns 1 to go on and 0 to stop. Opening with "wb" empties an existing file, so putting
    // that off until a block arrives leaves the old file alone when the command ends without one.
    static int block(const char* data, int32_t length, void* context) {
        auto* self = static_cast<SnapshotWriter*>(context);
        if (!self->file) {
            self->file = std::fopen(self->path, "wb");
            if (!self->file) {
                self->failed = true;
                return 0;
            }
        }
        // A block of length zero creates the file but writes nothing. A short write counts as a
        // failure, so a partly written block is never reported as success.
        if (length > 0 && std::fwrite(data, 1, static_cast<size_t>(length), self->file) !=
                              static_cast<size_t>(length)) {
            self->failed = true;
            return 0;
        }
        return 1;
    }
};

// State of one CTPListFile call. Reply blocks go through data() into the assembler, which calls
// line() for the text lines, and line() hands one parsed entry at a time to the caller's callback.
struct Listing {
    CtpFileListCallback callback;
    void* context;
    // Has to be the same object for all blocks of a reply, up to the closing finish(), because a
    // line may begin in one block and end in the next.
    LineAssembler lines;
    bool stopped = false;

    // A zero from the caller's callback sets stopped for good, and the false result travels back
    // through feed() and data() as 0. The entry lives on this stack frame, so a callback has to
    // copy whatever it wants to keep.
    bool line(const std::string& text) {
        CtpFileEntry entry;
        ParseFileLine(text.c_str(), &entry);
        if (callback(&entry, context) == 0) stopped = true;
        return !stopped;
    }

    static int data(const char* data, int32_t length, void* context) {
        auto* self = static_cast<Listing*>(context);
        return self->lines.feed(data, length,
                                [self](const std::string& l) { return self->line(l); })
                   ? 1
                   : 0;
    }
};

// Shared by the preset and cruise gets. On entry *count is the room in entries, on success the
// number stored. With room for 10 and 14 names found, the 10 lowest numbers are copied, because
// ParseNameEntries sorts, and *count stays 10. A failed check leaves *count alone, while a failed
// request sets it to 0.
int32_t get_names(CtpConnection* handle, int32_t channel, CtpNameEntry* entries, int32_t* count,
                  bool check_channel, ConfigRequest (*build)(int32_t)) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    // A null array is accepted with a count of 0; the request still runs and the copy below then
    // moves nothing.
    if (!count || *count < 0 || (*count > 0 && !entries)) return kCtpInvalidParameter;
    // Presets are held to the device's channel range before anything is sent; cruise tracks pass
    // false and skip this test.
    if (check_channel) {
        if (int32_t r = CheckChannel(*conn, channel)) return r;
    }
    if (int32_t r = RunChecks(*conn, {Check::kSocket})) return r;
    std::string reply;
    const int32_t r = RunRequest(*conn, build(channel), &reply);
    if (r != kCtpOk) {
        *count = 0;
        return r;
    }
    const std::vector<CtpNameEntry> found = ParseNameEntries(reply.c_str());
    const int32_t n = std::min(*count, static_cast<int32_t>(found.size()));
    std::copy(found.begin(), found.begin() + n, entries);
    *count = n;
    return r;
}

// Connection and rights are tested before the channel, and the builder runs last, so a caller
// without configuration rights gets that error whatever the arguments are. A non-zero code from
// the builder means nothing is sent.
int32_t set_name(CtpConnection* handle, int32_t channel, int32_t number, const char* name,
                 int32_t (*build)(int32_t, int32_t, const char*, ConfigRequest*)) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (int32_t r = RunChecks(*conn, {Check::kConnected, Check::kConfigRights})) return r;
    if (int32_t r = CheckChannel(*conn, channel)) return r;
    ConfigRequest request;
    if (int32_t r = build(channel, number, name, &request)) return r;
    return RunRequest(*conn, request);
}

// The line is built before the channel is checked. When both the action and the channel are bad,
// the caller therefore sees the builder's code.
int32_t ptz(CtpConnection* handle, int32_t channel, int32_t action, int32_t parameter,
            int32_t second, const CtpPtzTexts* texts) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    ConfigRequest request;
    if (int32_t r = BuildPtzLine(channel, action, parameter, second, texts, &request)) return r;
    if (int32_t r = CheckChannel(*conn, channel)) return r;
    return RunRequest(*conn, request);
}

// For requests that need neither a rights nor a channel check here. The builder is called before
// this function returns, so lambdas that capture the export's arguments by reference are valid.
template <typename Build>
int32_t send_built(CtpConnection* handle, Build&& build) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    ConfigRequest request;
    if (int32_t r = build(&request)) return r;
    return RunRequest(*conn, request);
}

}  // namespace

extern "C" {

ZANDOR_API int32_t CTPReboot(CtpConnection* handle) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (int32_t r = RunChecks(*conn, {Check::kConfigRights})) return r;
    return RunRequest(*conn, BuildReboot());
}

ZANDOR_API int32_t CTPSignalOut(CtpConnection* handle, int32_t output) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    return RunRequest(*conn, BuildSignalOut(output));
}

ZANDOR_API int32_t CTPSnapshot(CtpConnection* handle, int32_t channel, const char* path) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (!path || !*path) return kCtpInvalidParameter;
    const ConfigRequest request = BuildSnapshot(channel);
    SnapshotWriter writer{path};
    CtpReplyCallbacks callbacks;
    callbacks.callback = &SnapshotWriter::block;
    callbacks.context = &writer;
    callbacks.raw = true;
    // Command takes a pointer to a string it may change, so it gets a copy of the const request's
    // text.
    std::string text = request.text;
    const int32_t r = conn->Command(request.name.c_str(), &text, nullptr, callbacks);
    // Tested before r: once the writer has stopped the transfer, the file error is the cause and r
    // only its consequence.
    if (writer.failed) return kCtpCannotOpenFile;
    return r;
}

// The outputs are cleared before the checks that can fail, so a later error leaves a null array
// and a count of 0. On success the caller owns the malloc'd array from ParseUserList.
ZANDOR_API int32_t CTPListUser(CtpConnection* handle, CtpUserEntry** users, int32_t* count) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (!users || !count) return kCtpInvalidParameter;
    *users = nullptr;
    *count = 0;
    if (int32_t r = RunChecks(*conn, {Check::kConnected, Check::kUserRights})) return r;
    const char* guest = nullptr;
    const char* list = nullptr;
    // Both entries point into reply, which therefore has to outlive the ParseUserList call below.
    CtpKeyTable table[] = {KeyText("guest_en", &guest), KeyText("list", &list)};
    const ConfigRequest request = BuildListUsers();
    std::string reply;
    const int32_t r = RunQuery(*conn, request.name.c_str(), request.text, table, 2, 0, &reply);
    // Success with neither key present returns no array. With only guest_en present, list stays
    // null, the parser treats it as empty text and the caller still gets an allocated array.
    if (r != kCtpOk || (!table[0].value && !table[1].value)) return r;
    int32_t n = 0;
    CtpUserEntry* parsed = ParseUserList(list, &n);
    if (!parsed) return kCtpOtherError;
    *users = parsed;
    *count = n;
    return r;
}

// User rights are checked before the arguments, and BuildAddUser can still refuse them before
// anything is sent.
ZANDOR_API int32_t CTPAddUser(CtpConnection* handle, const char* user, const char* password,
                              int32_t rights) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (int32_t r = RunChecks(*conn, {Check::kConnected, Check::kUserRights})) return r;
    ConfigRequest request;
    if (int32_t r = BuildAddUser(user, password, rights, &request)) return r;
    return RunRequest(*conn, request);
}

ZANDOR_API int32_t CTPDelUser(CtpConnection* handle, const char* user) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (int32_t r = RunChecks(*conn, {Check::kConnected, Check::kUserRights})) return r;
    ConfigRequest request;
    if (int32_t r = BuildDelUser(user, &request)) return r;
    return RunRequest(*conn, request);
}

ZANDOR_API int32_t CTPListFile(CtpConnection* handle, const CtpFileQuery* query,
                               CtpFileListCallback callback, void* context) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (!query || !callback) return kCtpInvalidParameter;
    const ConfigRequest request = BuildListFiles(*query);
    Listing listing{callback, context, {}};
    CtpReplyCallbacks callbacks;
    callbacks.callback = &Listing::data;
    callbacks.context = &listing;
    std::string text = request.text;
    const int32_t r = conn->Command(request.name.c_str(), &text, nullptr, callbacks);
    // Hands over a last line that had no line ending. It is skipped once the caller has stopped,
    // so the callback is not called again; it does run when r is an error.
    if (!listing.stopped) {
        listing.lines.finish([&listing](const std::string& l) { return listing.line(l); });
    }
    return r;
}

ZANDOR_API int32_t CTPGetPresetPoints(CtpConnection* handle, int32_t channel, CtpNameEntry* entries,
                                      int32_t* count) {
    return get_names(handle, channel, entries, count, true, &BuildGetPresets);
}

ZANDOR_API int32_t CTPGetCruiseTracks(CtpConnection* handle, int32_t channel, CtpNameEntry* entries,
                                      int32_t* count) {
    return get_names(handle, channel, entries, count, false, &BuildGetCruiseTracks);
}

ZANDOR_API int32_t CTPSetPspName(CtpConnection* handle, int32_t channel, int32_t number,
                                 const char* name) {
    return set_name(handle, channel, number, name, &BuildSetPresetName);
}

ZANDOR_API int32_t CTPSetCruiseName(CtpConnection* handle, int32_t channel, int32_t number,
                                    const char* name) {
    return set_name(handle, channel, number, name, &BuildSetCruiseName);
}

ZANDOR_API int32_t CTPPTZCommand(CtpConnection* handle, int32_t channel, int32_t action,
                                 int32_t parameter, int32_t second, const CtpPtzTexts* texts) {
    return ptz(handle, channel, action, parameter, second, texts);
}

// Takes the same path as CTPPTZCommand, so the action alone decides which line is built.
ZANDOR_API int32_t CTPPTZMove(CtpConnection* handle, int32_t channel, int32_t action,
                              int32_t parameter, int32_t second, const CtpPtzTexts* texts) {
    return ptz(handle, channel, action, parameter, second, texts);
}

// Accepts only the odd actions from 17 to 27: 19 is sent, 18 returns -1 before the handle is even
// looked at.
ZANDOR_API int32_t CTPPTZLens(CtpConnection* handle, int32_t channel, int32_t action) {
    switch (action) {
        case 17:
        case 19:
        case 21:
        case 23:
        case 25:
        case 27:
            return ptz(handle, channel, action, 0, 0, nullptr);
        default:
            return -1;
    }
}

ZANDOR_API int32_t CTPRelay485(CtpConnection* handle, const uint8_t* bytes, int32_t count) {
    return send_built(handle, [&](ConfigRequest* out) { return BuildRelay485(bytes, count, out); });
}

ZANDOR_API int32_t CTPRelay485Ex(CtpConnection* handle, const uint16_t* values, int32_t count) {
    return send_built(handle,
                      [&](ConfigRequest* out) { return BuildRelay485Values(values, count, out); });
}

// A count of 0 succeeds at once, even with a null handle or null settings. A negative count goes
// on to the builder.
ZANDOR_API int32_t CTPRelay485_2(CtpConnection* handle, const CtpSerialSettings* serial,
                                 const uint8_t* bytes, int32_t count) {
    if (count == 0) return kCtpOk;
    if (!serial) return kCtpInvalidParameter;
    return send_built(
        handle, [&](ConfigRequest* out) { return BuildSerialRelay(*serial, bytes, count, out); });
}

ZANDOR_API int32_t CTPPTZCmdUD(CtpConnection* handle, const CtpPtzSetting* p, const uint8_t* bytes,
                               int32_t count) {
    if (count == 0) return kCtpOk;
    if (!p) return kCtpInvalidParameter;
    // Filled by position, so the order has to follow the members of CtpSerialSettings. The
    // protocol, step, address and direction in p play no part.
    const CtpSerialSettings serial{p->baud_rate, p->data_bits, p->stop_bits, p->parity};
    return send_built(
        handle, [&](ConfigRequest* out) { return BuildSerialRelay(serial, bytes, count, out); });
}

}  // extern "C"

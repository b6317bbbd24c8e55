// Exported ZKS_ functions over CCtpSession. No exception leaves them; a
// session pointer the library does not hold (destroyed, or never made) is
// refused.
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "zandor/ctp/ctp_library.h"
#include "common/devtext/ctp_codes.h"
#include "common/devtext/ctp_copy.h"
#include "zandor/common_names.h"
#include "zandor/session/ctp_session.h"
#include "zandor/session/zandor_session.h"

// The exported session: every frame goes to the caller's callback.
struct ZksSession final : public zandor::CCtpSession {
    ZksSession(std::shared_ptr<zandor::CCtpConn> conn, int32_t channel, ZksFrameProc proc,
               void* user)
        : CCtpSession(std::move(conn), channel), proc_(proc), user_(user) {}
    // Stopping here, while the object is still a ZksSession, matters because once this body ends
    // proc_ and user_ are gone and a virtual call to OnFrame no longer reaches the override below.
    ~ZksSession() override { Stop(); }

    bool OnFrame(uint32_t kind, const uint8_t* data, uint32_t length, uint32_t timestamp_ms,
                 bool key) override {
        // A null callback is allowed: the frame is dropped and still reported as handled. The
        // first argument is the same pointer the caller got from ZKS_SessionCreate, so the
        // callback can use it as a handle.
        if (proc_) proc_(this, kind, data, length, timestamp_ms, key ? 1 : 0, user_);
        // Nobody else reads this session's ring.
        return true;
    }
    void* EventObject() override { return this; }
    void* User() const { return user_; }

private:
    // Both fields are fixed at construction, so OnFrame can read them without a lock.
    const ZksFrameProc proc_;
    void* const user_;
};

namespace {

std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}

// Maps each handle to the reference that keeps its session alive. Every access holds
// RegistryMutex.
std::map<ZksSession*, std::shared_ptr<ZksSession>>& Registry() {
    // Allocated once and never deleted, so static destruction at process exit neither removes the
    // map under a late call nor destroys sessions still registered.
    static auto* r = new std::map<ZksSession*, std::shared_ptr<ZksSession>>;
    return *r;
}

// Holds the session for the call, so a concurrent destroy frees it after.
std::shared_ptr<ZksSession> Lookup(ZksSession* session) {
    std::lock_guard lock(RegistryMutex());
    // Only the pointer's value is compared; it is not dereferenced, so a null or already destroyed
    // handle simply finds nothing.
    auto it = Registry().find(session);
    return it == Registry().end() ? nullptr : it->second;
}

}  // namespace

extern "C" {

ZANDOR_API ZksSession* ZKS_SessionCreate(CtpConnection* conn, int32_t channel, ZksFrameProc proc,
                                         void* user) {
    try {
        auto c = zandor::CtpLookup(conn);
        if (!c) return nullptr;
        auto s = std::make_shared<ZksSession>(std::move(c), channel, proc, user);
        std::lock_guard lock(RegistryMutex());
        // The registry takes its own reference. If the insertion throws, the lock is released
        // before s, because it was declared later, so the session's destructor does not run under
        // the mutex.
        Registry()[s.get()] = s;
        return s.get();
    } catch (...) {
        return nullptr;
    }
}

ZANDOR_API void ZKS_SessionDestroy(ZksSession* session) {
    // Declared outside the locked block so that the session outlives the lock: neither Stop nor
    // the destructor then runs with the registry mutex held, and other threads can still use the
    // registry meanwhile.
    std::shared_ptr<ZksSession> s;
    {
        std::lock_guard lock(RegistryMutex());
        auto it = Registry().find(session);
        // A second destroy of the same handle, or a null one, ends here.
        if (it == Registry().end()) return;
        s = std::move(it->second);
        Registry().erase(it);
    }
    try {
        // Stops at once even if another call still holds a reference from Lookup; the object
        // itself is freed when the last holder lets go.
        s->Stop();
    } catch (...) {
    }
}

ZANDOR_API int32_t ZKS_SessionStart(ZksSession* session) {
    auto s = Lookup(session);
    if (!s) return zandor::kCtpInvalidParameter;
    try {
        return s->Start();
    } catch (...) {
        return zandor::kCtpOtherError;
    }
}

ZANDOR_API void ZKS_SessionStop(ZksSession* session) {
    if (auto s = Lookup(session)) {
        try {
            // The session stays registered, so its handle remains valid until ZKS_SessionDestroy.
            s->Stop();
        } catch (...) {
        }
    }
}

ZANDOR_API int32_t ZKS_SessionStartRecord(ZksSession* session, const char* file_name,
                                          int32_t pre_record, uint32_t mode_flags) {
    auto s = Lookup(session);
    if (!s) return 0;
    try {
        return s->StartRecord(file_name, pre_record != 0, mode_flags);
    } catch (...) {
        return 0;
    }
}

ZANDOR_API int32_t ZKS_SessionStopRecord(ZksSession* session) {
    auto s = Lookup(session);
    return s && s->StopRecord() ? 1 : 0;
}

ZANDOR_API int32_t ZKS_SessionGetRecordingFileName(ZksSession* session, char* buffer,
                                                   int32_t size) {
    auto s = Lookup(session);
    // The size must be positive before the casts below: -1 as size_t would become a huge capacity.
    // On this path the buffer is left untouched.
    if (!s || !buffer || size <= 0) return 0;
    try {
        const std::string name = s->RecordingFileName();
        // If the exact copy reports failure, the comma expression makes a bounded copy into the
        // same buffer and still yields 0.
        return zandor::CopyTextExact(buffer, name, static_cast<size_t>(size))
                   ? 1
                   : (zandor::CopyTextBounded(buffer, name, static_cast<size_t>(size)), 0);
    } catch (...) {
        // The check above guarantees room for at least this terminator, so the caller sees an
        // empty string.
        buffer[0] = 0;
        return 0;
    }
}

ZANDOR_API int32_t ZKS_SessionGetRecordingFileLength(ZksSession* session, uint32_t* bytes,
                                                     uint32_t* duration_ms) {
    auto s = Lookup(session);
    if (!s) return 0;
    s->GetRecordingFileLength(bytes, duration_ms);
    // 1 means only that the session was found.
    return 1;
}

ZANDOR_API uint32_t ZKS_SessionSetFileLimit(uint32_t size_mb, uint32_t duration_s) {
    // Takes no handle, so the limits are not tied to one session.
    return zandor::SetSessionRecordLimits(size_mb, duration_s);
}

ZANDOR_API const FileWriterOps* ZKS_SessionGetWriter(ZksSession* session) {
    auto s = Lookup(session);
    return s ? s->GetWriter() : nullptr;
}

ZANDOR_API int32_t ZKS_SessionSetWriter(ZksSession* session, const FileWriterOps* writer) {
    auto s = Lookup(session);
    if (!s) return 0;
    s->SetWriter(writer);
    return 1;
}

ZANDOR_API int32_t ZKS_SessionGetMaxVideoSize(ZksSession* session, uint32_t* width,
                                              uint32_t* height) {
    auto s = Lookup(session);
    return s && s->GetMaxVideoSize(width, height) ? 1 : 0;
}

ZANDOR_API int32_t ZKS_SessionSnapshot(ZksSession* session, const char* path) {
    auto s = Lookup(session);
    if (!s) return 0;
    try {
        return s->Snapshot(path) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

ZANDOR_API int32_t ZKS_SessionStartReceivingAudio(ZksSession* session) {
    auto s = Lookup(session);
    if (!s) return 0;
    try {
        return s->StartReceivingAudio() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

ZANDOR_API void ZKS_SessionStopReceivingAudio(ZksSession* session) {
    if (auto s = Lookup(session)) s->StopReceivingAudio();
}

ZANDOR_API int32_t ZKS_SessionRequestIFrame(ZksSession* session) {
    auto s = Lookup(session);
    if (!s) return zandor::kCtpInvalidParameter;
    try {
        // Gives a result code like ZKS_SessionStart, not the 1 or 0 of the neighbouring calls.
        return s->RequestIFrame();
    } catch (...) {
        return zandor::kCtpOtherError;
    }
}

ZANDOR_API int32_t ZKS_SessionGetState(ZksSession* session) {
    auto s = Lookup(session);
    return s ? static_cast<int32_t>(s->State()) : 0;
}

ZANDOR_API int32_t ZKS_SessionGetPlayState(ZksSession* session) {
    auto s = Lookup(session);
    return s ? static_cast<int32_t>(s->GetPlayState()) : 0;
}

ZANDOR_API int32_t ZKS_SessionGetVideoStat(ZksSession* session, uint32_t* bytes_per_second,
                                           uint32_t* lost_per_second) {
    auto s = Lookup(session);
    if (!s) return 0;
    s->GetVideoStat(bytes_per_second, lost_per_second);
    return 1;
}

ZANDOR_API int32_t ZKS_SessionSelectVideoStream(ZksSession* session, int32_t video_type) {
    auto s = Lookup(session);
    if (!s) return 0;
    // Negative types select 0; a plain cast would turn -1 into 4294967295.
    const uint32_t type = video_type < 0 ? 0u : static_cast<uint32_t>(video_type);
    return static_cast<int32_t>(s->SelectVideoStream(type));
}

ZANDOR_API CtpConnection* ZKS_SessionGetConn(ZksSession* session) {
    auto s = Lookup(session);
    // Null for an unknown session and also for one without a connection.
    return s && s->Conn() ? s->Conn()->handle() : nullptr;
}

ZANDOR_API void* ZKS_SessionGetUserData(ZksSession* session) {
    auto s = Lookup(session);
    // A null result is ambiguous: the session may be unknown or may have been created with a null
    // user pointer.
    return s ? s->User() : nullptr;
}

}  // extern "C"

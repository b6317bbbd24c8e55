// Exported ZKF_ functions: the recording-file tables and the file player.
// No exception leaves these functions.
#include <new>

#include "common/recfile/av_sync_reader.h"
#include "common/recfile/file_readers.h"
#include "zandor/zandor_files.h"

// Gives C callers an opaque handle around the file player and access to the default file tables.
// The handle is created with its file opened, then started, paused, moved and stopped through the
// other calls, and finally destroyed. The calls that take a handle accept null and answer it with
// 0 or null. Exceptions from the player's control calls are turned into result values at this
// boundary.
struct ZkfAVSyncReader {
    recfile::CCallbackAVSyncReader player;
    // The last frame handed out, in the exported record.
    FrameDesc last_frame{};
    ZkfAVSyncReader(ZkfFrameProc on_frame, void* user) : player(on_frame, user) {}
};

extern "C" {

ZANDOR_API const FileWriterOps* ZKF_GetDefaultWriter(void) {
    return recfile::V264WriterOps();
}

// The returned table has the type that ZKF_AVSyncReaderCreate takes as its reader argument.
ZANDOR_API const FileReaderOps* ZKF_GetDefaultReader(void) {
    return recfile::V264ReaderOps();
}

// Opens the file but does not start playing; that is a separate call. The one user value goes to
// both the progress and the frame callback. Null means that an exception ended the set-up.
ZANDOR_API ZkfAVSyncReader* ZKF_AVSyncReaderCreate(const char* file_name,
                                                   ZkfProgressProc on_progress, uint32_t message,
                                                   ZkfFrameProc on_frame, void* user,
                                                   const FileReaderOps* reader) {
    try {
        auto* r = new ZkfAVSyncReader(on_frame, user);
        // Set before Open, so the notification is already in place while the file is being opened.
        r->player.SetNotification(on_progress, message, user);
        r->player.Open(file_name, reader, nullptr, true);
        return r;
    } catch (...) {
        return nullptr;
    }
}

// A null handle is allowed, since delete ignores it. The record returned by
// ZKF_AVSyncReaderPlayOneFrame lives inside the handle and ends with it.
ZANDOR_API void ZKF_AVSyncReaderDestroy(ZkfAVSyncReader* reader) {
    delete reader;
}

ZANDOR_API int ZKF_AVSyncReaderStart(ZkfAVSyncReader* reader) {
    if (!reader) return 0;
    try {
        reader->player.Start();
        return 1;
    } catch (...) {
        return 0;
    }
}

// The result is 0 only for a null handle; the forced end in the catch block also gives 1. The
// thread's exit code is discarded.
ZANDOR_API int ZKF_AVSyncReaderStop(ZkfAVSyncReader* reader) {
    if (!reader) return 0;
    try {
        uint32_t exit_code = 0;
        reader->player.Stop(&exit_code, -1);
    } catch (...) {
        // The stop command could not be queued: end the thread anyway.
        reader->player.Terminate(0, true);
    }
    return 1;
}

ZANDOR_API int ZKF_AVSyncReaderPause(ZkfAVSyncReader* reader) {
    if (!reader) return 0;
    try {
        reader->player.Pause();
    } catch (...) {
        return 0;
    }
    return 1;
}

ZANDOR_API int ZKF_AVSyncReaderContinue(ZkfAVSyncReader* reader) {
    if (!reader) return 0;
    try {
        reader->player.Continue();
    } catch (...) {
        return 0;
    }
    return 1;
}

ZANDOR_API int ZKF_AVSyncReaderSetXRate(ZkfAVSyncReader* reader, int exponent) {
    return reader ? reader->player.SetXRate(exponent) : 0;
}

ZANDOR_API const FrameDesc* ZKF_AVSyncReaderPlayOneFrame(ZkfAVSyncReader* reader) {
    if (!reader) return nullptr;
    const runtime::FrameDesc* frame = reader->player.PlayOneFrame();
    if (!frame) return nullptr;
    // The values are positional and must follow the member order of the exported FrameDesc. Only
    // the descriptor is copied, not the frame bytes, and the next frame played overwrites it.
    reader->last_frame = {frame->data,  frame->wall_time, frame->timestamp,       frame->length,
                          frame->flags, frame->kind,      frame->first_unit_type, frame->key,
                          frame->done};
    return &reader->last_frame;
}

ZANDOR_API int ZKF_AVSyncReaderLocateTimestamp(ZkfAVSyncReader* reader, uint32_t time,
                                               int is_wall_time) {
    // A position can be set only while the player runs; otherwise the call returns 0 without
    // trying.
    if (!reader || !reader->player.IsRunning()) return 0;
    try {
        reader->player.LocateTimestamp(time, is_wall_time != 0);
    } catch (...) {
        return 0;
    }
    return 1;
}

// A result of 0 may also mean a null handle; the same holds for the progress below.
ZANDOR_API uint32_t ZKF_AVSyncReaderGetFileDuration(ZkfAVSyncReader* reader) {
    return reader ? reader->player.GetFileDuration() : 0;
}

ZANDOR_API uint32_t ZKF_AVSyncReaderGetProgress(ZkfAVSyncReader* reader) {
    return reader ? reader->player.GetProgress() : 0;
}

ZANDOR_API int ZKF_AVSyncReaderGetFileInfo(ZkfAVSyncReader* reader, FileInfo* info) {
    return reader && reader->player.GetFileInfo(info) ? 1 : 0;
}

}  // extern "C"

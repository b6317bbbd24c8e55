/*
 * Keeps a process-wide map from file name to open recording beside the library's own writer, so
 * that a caller knowing only the name can reach a recording whose creator holds an opaque handle.
 * Creating a recording fills both routes; frames, tags and the close come through the handle,
 * WriteRecordingTag through the map. The registry lock is released before a recording's lock is
 * taken, so a slow write in one recording does not hold up lookups of others.
 */
#include "veltro/ctp/recording_writer.h"

#include <map>
#include <memory>
#include <mutex>

namespace veltro {

namespace {

struct OpenRecording {
    std::mutex mutex;
    void* inner = nullptr;
    std::string file_name;
};

std::mutex& registry_mutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, std::shared_ptr<OpenRecording>>& registry() {
    static std::map<std::string, std::shared_ptr<OpenRecording>> r;
    return r;
}

const FileWriterOps& inner_ops() {
    return *ZKF_GetDefaultWriter();
}

int create(const char* file_name, uint32_t mode_flags, void** handle) {
    void* inner = nullptr;
    if (!inner_ops().create(file_name, mode_flags, &inner)) return 0;
    auto recording = std::make_shared<OpenRecording>();
    recording->inner = inner;
    recording->file_name = file_name;
    {
        std::lock_guard lock(registry_mutex());
        // A second recording of the same name takes over the entry; the first stays writable
        // through its handle but can no longer be found by name.
        registry()[recording->file_name] = recording;
    }
    // The handle owns its own reference: a later recording of the same name
    // replaces the registry's entry, never this one.
    *handle = new std::shared_ptr<OpenRecording>(recording);
    return 1;
}

OpenRecording* from_handle(void* handle) {
    return handle ? static_cast<std::shared_ptr<OpenRecording>*>(handle)->get() : nullptr;
}

int write_frame(uint32_t kind, uint32_t timestamp_ms, const uint8_t* data, uint32_t length,
                uint32_t flags, void* handle) {
    auto* recording = from_handle(handle);
    if (!recording) return 0;
    std::lock_guard lock(recording->mutex);
    return inner_ops().write_frame(kind, timestamp_ms, data, length, flags, recording->inner);
}

int write_tag(uint32_t tag, const char* name, const void* data, uint32_t length, void* handle) {
    auto* recording = from_handle(handle);
    if (!recording) return 0;
    std::lock_guard lock(recording->mutex);
    return inner_ops().write_tag(tag, name, data, length, recording->inner);
}

int close(void* handle) {
    if (!handle) return 0;
    // Frees the handle on return, so it must not be used again. Declared before the recording's
    // lock below, it is destroyed after it: the mutex is unlocked before its recording can go.
    std::unique_ptr<std::shared_ptr<OpenRecording>> owned(
        static_cast<std::shared_ptr<OpenRecording>*>(handle));
    OpenRecording* recording = owned->get();
    {
        std::lock_guard lock(registry_mutex());
        auto it = registry().find(recording->file_name);
        // Compares the object, not just the name: closing an older recording leaves a newer one of
        // that name registered.
        if (it != registry().end() && it->second.get() == recording) registry().erase(it);
    }
    std::lock_guard lock(recording->mutex);
    const int r = inner_ops().close(recording->inner);
    // Tells a WriteRecordingTag call that found the recording before the erase, and is still
    // waiting for its lock, that the writer is closed.
    recording->inner = nullptr;
    return r;
}

const FileWriterOps kOps = {&create, &write_frame, &write_tag, &close};

}  // namespace

const FileWriterOps* RecordingWriter() {
    return &kOps;
}

bool WriteRecordingTag(const std::string& file_name, uint32_t tag, const char* name,
                       const void* data, uint32_t length) {
    std::shared_ptr<OpenRecording> recording;
    {
        std::lock_guard lock(registry_mutex());
        auto it = registry().find(file_name);
        if (it == registry().end()) return false;
        // This copy keeps the recording and its mutex alive if close drops the other references
        // meanwhile.
        recording = it->second;
    }
    std::lock_guard lock(recording->mutex);
    if (!recording->inner) return false;
    return inner_ops().write_tag(tag, name, data, length, recording->inner) != 0;
}

}  // namespace veltro

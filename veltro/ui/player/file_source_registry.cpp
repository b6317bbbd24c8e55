/*
 * Holds one default writer and a list of reader tables behind a mutex, and finds the reader for a
 * recording by probing the listed tables in turn. The registry keeps bare pointers, so a table has
 * to outlive its registration.
 */
#include "veltro/ui/player/file_source_registry.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "veltro/media/mp4/mp4_file.h"

namespace veltro {
namespace {

struct Registry {
    std::mutex mutex;
    const FileWriterOps* writer = nullptr;
    std::vector<const FileReaderOps*> readers;  // head first
};

// Built on the first call, so a registration made during static initialisation already finds it.
Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

void SetDefaultFileWriter(const FileWriterOps* table) {
    std::lock_guard lock(registry().mutex);
    registry().writer = table;
}

const FileWriterOps* GetDefaultFileWriter() {
    std::lock_guard lock(registry().mutex);
    return registry().writer;
}

int RegisterFileReader(const FileReaderOps* table) {
    if (table == nullptr) return 1;
    std::lock_guard lock(registry().mutex);
    auto& readers = registry().readers;
    if (std::find(readers.begin(), readers.end(), table) == readers.end())
        readers.insert(readers.begin(), table);
    return 1;
}

const FileReaderOps* FindFileReader(const char* file_name, FileInfo* info) {
    if (file_name == nullptr) return nullptr;
    std::vector<const FileReaderOps*> readers;
    {
        // Copied under the lock and probed after it is released: a slow probe holds up no other
        // caller, and a probe may call the registry itself without deadlocking on the
        // non-recursive mutex.
        std::lock_guard lock(registry().mutex);
        readers = registry().readers;
    }
    for (const FileReaderOps* table : readers) {
        if (table->probe != nullptr && table->probe(file_name, info) == 0) return table;
    }
    return nullptr;
}

void RegisterDefaultFileSources() {
    SetDefaultFileWriter(ZKF_GetDefaultWriter());
    // The order decides the probing: the table registered last goes to the head, so the one from
    // ZKF_GetDefaultReader is asked before the MP4 one.
    RegisterFileReader(&mp4::GetMp4FileOps()->reader);
    RegisterFileReader(ZKF_GetDefaultReader());
}

}  // namespace veltro

// A library linked the way every deliverable is (hidden visibility, a
// version script, the internal libraries linked dynamically) that tells
// where it finds each process-wide object. Two copies of it are loaded next
// to libhalvex.so and libzandor.so by the test.
#include <string>

#include "common/decoder/decoder_library_lock.h"
#include "common/runtime/thread.h"
#include "platform/base/handles.h"
#include "platform/base/ini.h"
#include "platform/base/protect.h"
#include "platform/media/render/present_thread.h"
#include "platform/media/sound/sound.h"

extern "C" {

__attribute__((visibility("default"))) const void* probe_handle_table() {
    return &platform::Handles::process();
}

__attribute__((visibility("default"))) const void* probe_thread_lock() {
    return &runtime::CThread::GlobalLock();
}

__attribute__((visibility("default"))) const void* probe_decoder_lock() {
    return &decoder::decoder_library_lock();
}

__attribute__((visibility("default"))) const void* probe_protector() {
    return platform::protect::user_protector();
}

__attribute__((visibility("default"))) const void* probe_sound_backend() {
    return &platform::sound::system_backend();
}

__attribute__((visibility("default"))) const void* probe_present_machinery() {
    return &platform::render::present_machinery();
}

// 0 when the key was written.
__attribute__((visibility("default"))) int probe_ini_write(const char* path, const char* section,
                                                           const char* key, const char* value) {
    platform::ini::IniFile file(path);
    return static_cast<int>(file.set(section, key, value));
}

}  // extern "C"

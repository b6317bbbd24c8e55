// Every object that must exist once per process does, with libhalvex.so,
// libzandor.so, libpravik.so and two more libraries linked like deliverables
// loaded into one process: none of the deliverables holds a copy of the code that owns
// such an object, every library finds the same object, and two libraries
// writing one INI file at once lose no key.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/decoder/decoder_library_lock.h"
#include "common/runtime/thread.h"
#include "platform/base/handles.h"
#include "platform/base/ini.h"
#include "platform/base/protect.h"
#include "platform/media/render/present_thread.h"
#include "platform/media/sound/sound.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"

namespace {

struct Library {
    explicit Library(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (handle) dlclose(handle);
    }
    template <typename F>
    F* get(const char* name) const {
        return reinterpret_cast<F*>(dlsym(handle, name));
    }
    void* handle;
};

using Probe = const void*();
using IniWrite = int(const char*, const char*, const char*, const char*);

// The functions that own a process-wide object, as `nm -C` prints them.
constexpr std::array kOwners = {
    "platform::Handles::process()",
    "runtime::CThread::GlobalLock()",
    "decoder::decoder_library_lock()",
    "platform::protect::user_protector()",
    "platform::sound::system_backend()",
    "(anonymous namespace)::lock_for(",
    "platform::automation::ClassRegistry::process()",
};

std::string defined_symbols(const char* library) {
    const auto run = test_support::run_program({"nm", "-C", "--defined-only", library});
    EXPECT_EQ(run.status, 0) << library;
    return run.output;
}

TEST(OneObjectPerProcess, DeliverablesHoldNoCopyOfTheOwners) {
    // The names are those nm prints: each is found where it belongs.
    const std::string internal = defined_symbols(BASE_LIBRARY) + defined_symbols(MEDIA_LIBRARY) +
                                 defined_symbols(CORVANE_QT_LIBRARY);
    for (const char* owner : kOwners) {
        EXPECT_NE(internal.find(owner), std::string::npos) << owner << " is not where it belongs";
    }
    for (const char* library : {HALVEX_LIBRARY, ZANDOR_LIBRARY, PRAVIK_LIBRARY, VELTRO_LIBRARY,
                                OMBREL_LIBRARY, PROBE_A_LIBRARY}) {
        const std::string symbols = defined_symbols(library);
        for (const char* owner : kOwners) {
            EXPECT_EQ(symbols.find(owner), std::string::npos) << owner << " defined in " << library;
        }
    }
}

// The code (functions, vtables, type information) a library defines in the
// namespace `space`, one name a line; at most `limit` names.
std::string code_in_namespace(const std::string& symbols, const std::string& space,
                              size_t limit = 10) {
    static constexpr std::string_view kPrefixes[] = {"vtable for ",
                                                     "typeinfo for ",
                                                     "typeinfo name for ",
                                                     "VTT for ",
                                                     "construction vtable for ",
                                                     "non-virtual thunk to ",
                                                     "virtual thunk to "};
    std::istringstream lines(symbols);
    std::string line, found;
    size_t count = 0;
    while (std::getline(lines, line) && count < limit) {
        // "<address> <type> <name>"
        const size_t type_at = line.find(' ');
        if (type_at == std::string::npos || type_at + 3 > line.size()) continue;
        const char type = line[type_at + 1];
        std::string_view name = std::string_view(line).substr(type_at + 3);
        bool special = false;
        for (std::string_view prefix : kPrefixes) {
            if (name.starts_with(prefix)) {
                name.remove_prefix(prefix.size());
                special = true;
                break;
            }
        }
        const bool code = type == 'T' || type == 't' || type == 'W' || type == 'w';
        if ((code || special) && name.starts_with(space + "::")) {
            found += std::string(name) + "\n";
            ++count;
        }
    }
    return found;
}

TEST(OneObjectPerProcess, NoDeliverableHoldsAnotherOnesCode) {
    // A deliverable reaches another only through its exports; code two of
    // them need is in the internal libraries. A copy of another one's
    // classes (the camera library's connection manager in the video
    // control, say) is a second, unused manager.
    const struct {
        const char* library;
        const char* space;
    } deliverables[] = {
        {HALVEX_LIBRARY, "halvex"}, {ZANDOR_LIBRARY, "zandor"}, {PRAVIK_LIBRARY, "pravik"},
        {VELTRO_LIBRARY, "veltro"}, {OMBREL_LIBRARY, "ombrel"}, {GLIMRA_LIBRARY, "glimra"},
    };
    std::vector<std::string> symbols;
    for (const auto& deliverable : deliverables) {
        symbols.push_back(defined_symbols(deliverable.library));
    }
    for (size_t holder = 0; holder < std::size(deliverables); ++holder) {
        // Each library's own namespace is found, so the names are read right.
        EXPECT_FALSE(code_in_namespace(symbols[holder], deliverables[holder].space, 1).empty())
            << deliverables[holder].library;
        for (const auto& other : deliverables) {
            if (&other == &deliverables[holder]) continue;
            EXPECT_EQ(code_in_namespace(symbols[holder], other.space), "")
                << deliverables[holder].library << " holds code of " << other.space;
        }
    }
}

TEST(OneObjectPerProcess, EveryLibraryFindsTheSameObjects) {
    Library halvex(HALVEX_LIBRARY), zandor(ZANDOR_LIBRARY), pravik(PRAVIK_LIBRARY),
        a(PROBE_A_LIBRARY), b(PROBE_B_LIBRARY);
    ASSERT_TRUE(halvex.handle) << dlerror();
    ASSERT_TRUE(zandor.handle) << dlerror();
    ASSERT_TRUE(pravik.handle) << dlerror();
    ASSERT_TRUE(a.handle) << dlerror();
    ASSERT_TRUE(b.handle) << dlerror();
    const struct {
        const char* probe;
        const void* here;
    } objects[] = {
        {"probe_handle_table", &platform::Handles::process()},
        {"probe_thread_lock", &runtime::CThread::GlobalLock()},
        {"probe_decoder_lock", &decoder::decoder_library_lock()},
        {"probe_protector", platform::protect::user_protector()},
        {"probe_sound_backend", &platform::sound::system_backend()},
        {"probe_present_machinery", &platform::render::present_machinery()},
    };
    for (const auto& object : objects) {
        Probe* from_a = a.get<Probe>(object.probe);
        Probe* from_b = b.get<Probe>(object.probe);
        ASSERT_TRUE(from_a && from_b) << object.probe;
        EXPECT_EQ(from_a(), object.here) << object.probe;
        EXPECT_EQ(from_b(), object.here) << object.probe;
    }
}

TEST(OneObjectPerProcess, TwoLibrariesWritingOneIniFileLoseNoKey) {
    Library a(PROBE_A_LIBRARY), b(PROBE_B_LIBRARY);
    IniWrite* write_a = a.get<IniWrite>("probe_ini_write");
    IniWrite* write_b = b.get<IniWrite>("probe_ini_write");
    ASSERT_TRUE(write_a && write_b);
    test_support::TempDir dir;
    const std::string path = (dir.path() / "registry.ini").string();
    constexpr int kKeysEach = 150;
    auto writer = [&](IniWrite* write, const char* prefix) {
        for (int i = 0; i < kKeysEach; ++i) {
            const std::string key = prefix + std::to_string(i);
            EXPECT_EQ(write(path.c_str(), "OCX", key.c_str(), "1"), 0);
        }
    };
    std::thread first(writer, write_a, "a");
    std::thread second(writer, write_b, "b");
    first.join();
    second.join();
    platform::ini::IniFile file(path);
    EXPECT_EQ(file.key_names("OCX").size(), 2u * kKeysEach);
}

}  // namespace

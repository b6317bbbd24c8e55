// libhalvex.so exports exactly the names its parts list, those are exactly
// the library's export list, and the connection functions among them
// resolve.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::set<std::string> names_in(const std::string& path) {
    std::set<std::string> names;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string name;
        if (words >> name) names.insert(name);
    }
    return names;
}

std::string library() {
    return env("CORVANE_BIN_DIR") + "/../lib/libhalvex.so";
}

TEST(HalvexExports, SharedLibraryExportsExactlyTheListedNames) {
    std::unique_ptr<FILE, decltype(&pclose)> nm(
        popen(("nm -D --defined-only --format=posix " + library()).c_str(), "r"), &pclose);
    ASSERT_TRUE(nm);
    std::set<std::string> exported;
    char line[1024];
    while (std::fgets(line, sizeof line, nm.get())) {
        std::istringstream words(line);
        std::string name;
        if (words >> name) exported.insert(name);
    }
    const auto listed = names_in(env("CORVANE_BIN_DIR") + "/../halvex/halvex.exports");
    EXPECT_EQ(exported, listed);
}

// A name missing from either side fails: a part that stops exporting a name
// of the list breaks the callers of the library.
TEST(HalvexExports, PartsExportExactlyTheLibrarysExportList) {
    const auto listed = names_in(HALVEX_EXPORT_LIST);
    EXPECT_EQ(listed.size(), 93u);  // the library's whole C interface
    const auto exported = names_in(env("CORVANE_BIN_DIR") + "/../halvex/halvex.exports");
    for (const auto& name : exported)
        EXPECT_TRUE(listed.count(name)) << name << " is exported but not in the export list";
    for (const auto& name : listed)
        EXPECT_TRUE(exported.count(name)) << name << " is in the export list but not exported";
}

TEST(HalvexExports, ConnectionFunctionsResolve) {
    void* handle = dlopen(library().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    const auto names = names_in(HALVEX_CONN_EXPORTS);
    EXPECT_EQ(names.size(), 15u);
    for (const auto& name : names) {
        EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;
    }
    dlclose(handle);
}

}  // namespace

// libpravik.so exports exactly the 19 names of its C interface, and each
// resolves.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// One name a line; "#" starts a comment.
std::set<std::string> read_names(const char* path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::set<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string word;
        if (words >> word) names.insert(word);
    }
    return names;
}

TEST(PravikExportsTest, TheLibraryListsExactlyItsNames) {
    const std::set<std::string> listed = read_names(PRAVIK_EXPORT_LIST);
    EXPECT_EQ(listed.size(), 19u);
    EXPECT_EQ(read_names(PRAVIK_EXPORTS_FILE), listed);
}

TEST(PravikExportsTest, EveryNameResolves) {
    void* library = dlopen(PRAVIK_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const std::string& name : read_names(PRAVIK_EXPORT_LIST))
        EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
    // Internal names stay hidden.
    EXPECT_EQ(dlsym(library, "_ZN6pravik17open_sound_deviceEv"), nullptr);
}

TEST(PravikExportsTest, TheDynamicSymbolTableDefinesNothingElse) {
    const std::string command = std::string("nm -D --defined-only ") + PRAVIK_LIBRARY;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (!(fields >> address >> type >> name)) continue;
        // Local names count too: a program that lists the table sees them.
        exported.insert(name);
    }
    ASSERT_EQ(pclose(pipe), 0) << command;
    EXPECT_EQ(exported, read_names(PRAVIK_EXPORT_LIST));
}

}  // namespace

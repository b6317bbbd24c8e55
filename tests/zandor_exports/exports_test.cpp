// libzandor.so exports exactly the names of its parts' lists, and those are
// exactly the library's export list; each of them resolves.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One name a line; "#" starts a comment.
std::vector<std::string> read_names(const char* path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string word;
        if (words >> word) names.push_back(word);
    }
    return names;
}

std::set<std::string> as_set(const std::vector<std::string>& names) {
    return {names.begin(), names.end()};
}

TEST(ZandorExportsTest, TheExportListHoldsEveryNameOnce) {
    const std::vector<std::string> listed = read_names(ZANDOR_EXPORT_LIST);
    EXPECT_EQ(as_set(listed).size(), listed.size());
    EXPECT_EQ(listed.size(), 139u);  // the library's whole C interface
}

TEST(ZandorExportsTest, EveryListedNameResolves) {
    const std::vector<std::string> exported = read_names(ZANDOR_EXPORTS_FILE);
    ASSERT_FALSE(exported.empty());
    // Kept loaded: what the library keeps in its globals stays reachable.
    void* library = dlopen(ZANDOR_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const std::string& name : exported)
        EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
    EXPECT_EQ(dlsym(library, "CtpParseArgs"), nullptr);  // internal names stay hidden
}

TEST(ZandorExportsTest, TheDynamicSymbolTableHoldsNothingElse) {
    const std::string command = std::string("nm -D --defined-only ") + ZANDOR_LIBRARY;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> defined;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name) defined.insert(name);
    }
    ASSERT_EQ(pclose(pipe), 0) << command;
    EXPECT_EQ(defined, as_set(read_names(ZANDOR_EXPORTS_FILE)));
}

// A name missing from either side fails: a part that stops exporting a name
// of the list breaks the callers of the library.
TEST(ZandorExportsTest, ExportsExactlyTheLibrarysExportList) {
    const std::set<std::string> listed = as_set(read_names(ZANDOR_EXPORT_LIST));
    const std::set<std::string> exported = as_set(read_names(ZANDOR_EXPORTS_FILE));
    for (const std::string& name : exported)
        EXPECT_TRUE(listed.count(name)) << name << " is exported but not in the export list";
    for (const std::string& name : listed)
        EXPECT_TRUE(exported.count(name)) << name << " is in the export list but not exported";
}

}  // namespace

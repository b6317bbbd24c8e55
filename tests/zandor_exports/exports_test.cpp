// libzandor.so exports exactly the names of its parts' lists, each of them a
// name the library is specified to export, and each resolves.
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

TEST(ZandorExportsTest, TheSpecifiedListHoldsEveryNameOnce) {
    const std::vector<std::string> specified = read_names(ZANDOR_SPECIFIED_EXPORTS);
    EXPECT_EQ(as_set(specified).size(), specified.size());
    EXPECT_EQ(specified.size(), 139u);  // the library's specified C interface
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

TEST(ZandorExportsTest, ExportsOnlySpecifiedNamesAndListsTheMissing) {
    const std::set<std::string> specified = as_set(read_names(ZANDOR_SPECIFIED_EXPORTS));
    const std::set<std::string> exported = as_set(read_names(ZANDOR_EXPORTS_FILE));
    for (const std::string& name : exported)
        EXPECT_TRUE(specified.count(name)) << name << " is not a specified export";
    // Parts still being built: reported, not failed.
    std::string missing;
    size_t count = 0;
    for (const std::string& name : specified) {
        if (!exported.count(name)) {
            missing += " " + name;
            ++count;
        }
    }
    if (count > 0) {
        std::printf("libzandor.so: %zu of %zu specified names not exported yet:%s\n", count,
                    specified.size(), missing.c_str());
        RecordProperty("missing_exports", missing);
    }
}

}  // namespace

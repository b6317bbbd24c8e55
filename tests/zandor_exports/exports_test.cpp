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
    // The library's whole C interface (139 names) and the one name of ours.
    EXPECT_EQ(listed.size(), 140u);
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

// The login export of ours: the handle must be the library's and the values
// must fit the connection's fields.
TEST(ZandorExportsTest, IncomingLoginExportChecksHandleAndValues) {
    void* library = dlopen(ZANDOR_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(library, nullptr) << dlerror();
    using Init = int32_t (*)();
    using Create = void* (*)();
    using Destroy = void (*)(void*);
    using SetLogin = int32_t (*)(void*, const char*, const char*);
    auto init = reinterpret_cast<Init>(dlsym(library, "ZK_InitNetLib"));
    auto uninit = reinterpret_cast<Init>(dlsym(library, "ZK_UninitNetLib"));
    auto create = reinterpret_cast<Create>(dlsym(library, "CTPCreateConn"));
    auto destroy = reinterpret_cast<Destroy>(dlsym(library, "CTPDestroyConn"));
    auto set_login = reinterpret_cast<SetLogin>(dlsym(library, "CorvaneCtpSetLogin"));
    ASSERT_TRUE(init && uninit && create && destroy && set_login);
    init();
    void* conn = create();
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(set_login(conn, "admin", "secret"), 0);
    EXPECT_EQ(set_login(conn, "admin", std::string(20, 'p').c_str()), 1002);
    EXPECT_EQ(set_login(conn, std::string(32, 'u').c_str(), "p"), 1002);
    int other = 0;
    EXPECT_EQ(set_login(&other, "admin", "secret"), 15);
    destroy(conn);
    uninit();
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

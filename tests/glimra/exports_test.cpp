// libglimra.so exports exactly its eight names, and each resolves.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

// Compares this set with the built library in two ways: dlsym must find each name, and the symbols
// listed by nm must equal the set, so an extra export fails as well as a lost one.
const std::set<std::string> kExports = {
    "SkinLoad",
    "SkinUnLoad",
    "BindRes2CtrlbyHWND",
    "BindRes2CtrlbyID",
    "BuildUnSkinCtrlType",
    "BuildUnSkinCtrlID",
    "GetIsSkinOwnerDrawCtrl",
    "SetSkinOwnerCrawCtrl",
};

TEST(GlimraExportsTest, EveryNameResolves) {
    void* library = dlopen(GLIMRA_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const std::string& name : kExports)
        EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
    // The mangled name of glimra::classify, an internal function that must stay hidden.
    EXPECT_EQ(dlsym(library, "_ZN6glimra8classifyERK7QStringj"), nullptr);
}

TEST(GlimraExportsTest, TheDynamicSymbolTableHoldsNothingElse) {
    const std::string command = std::string("nm -D --defined-only ") + GLIMRA_LIBRARY;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> defined;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, type, name;
        // Only lines with address, type and name count; nm's exit status is checked after the last
        // line is read.
        if (fields >> address >> type >> name) defined.insert(name);
    }
    ASSERT_EQ(pclose(pipe), 0) << command;
    EXPECT_EQ(defined, kExports);
}

}  // namespace

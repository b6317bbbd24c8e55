// ctlsh end to end: scripts run against a test control module, compared
// line by line with what the host must print.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/programs.h"

namespace {

// Feeds short command scripts to ctlsh with a test control module loaded and checks the printed
// lines and the exit status. Most scripts are rows of a table: script_cases() puts a `new` command
// before those that need a control, and the parameterised test passes each one to run_script(),
// which starts a fresh ctlsh and splits its output. Behaviour that needs threads, files, a log or
// other arguments has a test of its own. The last test skips ctlsh and loads the module directly
// with dlopen.
std::string bin_dir() {
    const char* dir = std::getenv("CORVANE_BIN_DIR");
    return dir ? dir : ".";
}

// The module is looked for in the lib folder beside the program folder, so CORVANE_BIN_DIR has to
// name a folder with that neighbour.
std::string test_module() {
    return bin_dir() + "/../lib/libctlsh_test_control.so";
}

struct ScriptRun {
    // Starts at -1 so that a result nobody filled in can't pass for a successful exit.
    int status = -1;
    std::vector<std::string> lines;
};

// Each call has its own folder and its own ctlsh process, so no control or file carries over from
// one script to the next. The folder must live until run_program returns, because ctlsh reads the
// script from it; the result holds copies only.
ScriptRun run_script(const std::string& script, const std::vector<std::string>& env = {}) {
    test_support::TempDir dir;
    const std::string path = (dir / "script.ctl").string();
    test_support::write_text(path, script);
    const test_support::ProgramResult r =
        test_support::run_program({bin_dir() + "/ctlsh", "--module", test_module(), path}, env);
    ScriptRun run;
    run.status = r.status;
    size_t start = 0;
    // Splits at newlines without adding an empty line after the last one: for "= 5\n" the newline
    // is at 3, start becomes 4, which is the size, and the loop ends. A last line without a
    // newline is kept, and so are empty lines in between.
    while (start < r.output.size()) {
        size_t end = r.output.find('\n', start);
        if (end == std::string::npos) end = r.output.size();
        run.lines.push_back(r.output.substr(start, end - start));
        start = end + 1;
    }
    return run;
}

struct ScriptCase {
    // Serves as the test's name and also decides in script_cases() whether the script gets a
    // control first, so renaming a case can change what it runs.
    const char* what;
    std::string script;
    std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScriptCase. Failures then show the label instead of the raw bytes of the struct.
void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << c.what;
}

class CtlshScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(CtlshScript, PrintsWhatTheControlAnswers) {
    const ScriptCase& c = GetParam();
    const ScriptRun run = run_script(c.script);
    // Holds for the scripts full of "!" answers too: a refused command is reported in the output,
    // not in the exit status.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.lines, c.expected);
}

// Ends in a newline so that commands can follow directly. A successful `new` prints nothing, so
// the expected lists have no line for it.
constexpr const char* kNew = "new Corvane.CtlshTest.1\n";

std::string with_control(const char* lines) {
    return std::string(kNew) + lines;
}

// Expected lines match the commands in order, but `new`, `wait`, comments, blank lines and an
// `until-file` that finds its file give none. Numbers are tested at both edges: -2147483648 and
// 0xFFFFFFFF come back, while -2147483649 and 0x100000000 are syntax errors. A number that parses
// but doesn't fit the parameter, such as 70000 for Port, is a type mismatch instead.
const ScriptCase kCases[] = {
    {"created by ProgID, any case", "new corvane.ctlshtest.1\nid Add\n", {"= 2"}},
    {"created by CLSID", "new {6d1c5e0a-3b2f-4a77-9c1e-2f0b8d4a6e13}\nid add\n", {"= 2"}},
    {"unknown class",
     "new Corvane.Nothing.1\nnew {00000000-0000-0000-0000-000000000000}\n",
     {"! class-not-found", "! class-not-found"}},
    {"no control yet",
     "call Add 1 2\nget Name\nput Name 1\ndispid 2 1 2\nid Add\n",
     {"! no-control", "! no-control", "! no-control", "! no-control", "! no-control"}},
    {"numbers",
     "call Echo 5\ncall Echo -7\ncall Echo 0x1F\ncall Echo 0xFFFFFFFF\ncall Echo 2147483648\n"
     "call Echo -2147483648\n",
     {"= 5", "= -7", "= 31", "= 4294967295", "= 2147483648", "= -2147483648"}},
    {"texts",
     "call Echo \"text\"\ncall Echo \"a \\\"b\\\" \\\\c\"\ncall Echo \"\"\n",
     {"= \"text\"", "= \"a \\\"b\\\" \\\\c\"", "= \"\""}},
    {"byte blocks", "call Echo x:0011aa\ncall Echo x:\n", {"= x:0011AA", "= x:"}},
    {"bad values",
     "call Echo 0x\ncall Echo \"open\ncall Echo x:0\ncall Echo \"a\\n\"\ncall Echo 12ab\n"
     "call Echo 0x100000000\ncall Echo -2147483649\ncall Echo \"a\"b\n",
     {"! syntax", "! syntax", "! syntax", "! syntax", "! syntax", "! syntax", "! syntax",
      "! syntax"}},
    {"methods",
     "call Add 2 3\ncall add 0x10 -1\ncall Flag 7\ncall Flag 0\ncall Port 65535\ncall Nothing\n",
     {"= 5", "= 15", "= 1", "= 0", "= 65535", "="}},
    {"member errors",
     "call Nope\ncall Add 2\ncall Add 1 2 3\ncall Add \"a\" 2\ncall Port 70000\ncall Port -1\n"
     "call Add x:00 1\n",
     {"! member-not-found", "! bad-argument-count", "! bad-argument-count", "! type-mismatch",
      "! type-mismatch", "! type-mismatch", "! type-mismatch"}},
    {"by DISPID",
     "dispid 2 2 3\ndispid 0x2 4 4\ndispid 99\ndispid -552\ndispid 2 1\ndispid x\n",
     {"= 5", "= 8", "! member-not-found", "! member-not-found", "! bad-argument-count",
      "! syntax"}},
    {"properties",
     "get Name\nput Name \"cam\"\nget name\nget Version\nput Version \"2\"\nput Name 5\n"
     "get Add\nput Add 1\nget Nope\n",
     {"= \"\"", "=", "= \"cam\"", "= \"1.0\"", "! put-not-supported", "! type-mismatch",
      "! member-not-found", "! member-not-found", "! member-not-found"}},
    {"events as they fire",
     "call Fire \"a \\\"1\\\".mp4\" 9\n",
     {"event onfile \"a \\\"1\\\".mp4\" 9", "="}},
    {"until times out", "until onnever 20\nuntil onfile 0\n", {"timeout", "timeout"}},
    {"wait prints nothing", "wait 1\nwait 0\n", {}},
    {"until-file",
     "until-file \"/\" 0\nuntil-file \"/no/such/ctlsh/file\" 20\n",
     {"timeout"}},
    {"until-file syntax",
     "until-file\nuntil-file \"\" 1\nuntil-file \"/\" x\nuntil-file 5 1\n",
     {"! syntax", "! syntax", "! syntax", "! syntax"}},
    {"command syntax",
     "wait\nwait -1\nwait 1 2\nuntil onfile\nuntil onfile x\nget\nput Name\nid\ncall\n"
     "dispid\nnew\nfrobnicate\n",
     {"! syntax", "! syntax", "! syntax", "! syntax", "! syntax", "! syntax", "! syntax",
      "! syntax", "! syntax", "! syntax", "! syntax", "! unknown-command"}},
    {"comments and blank lines", "# a comment\n\n   \ncall Add 1 1\n", {"= 2"}},
    {"the widget is hosted and shown", "call IsShown\n", {"= 1"}},
    {"every control keeps its events",
     "call Fire \"one\" 1\nnew Corvane.CtlshTest.1\ncall Fire \"two\" 2\n",
     {"event onfile \"one\" 1", "=", "event onfile \"two\" 2", "="}},
};

std::vector<ScriptCase> script_cases() {
    std::vector<ScriptCase> cases;
    for (const ScriptCase& c : kCases) {
        ScriptCase copy = c;
        // Every case but those about creating runs on a fresh control.
        const std::string what = c.what;
        // rfind with position 0 matches only at the start of the label, so this is a prefix test.
        // The cases left out create their own control or expect "no-control", which an added `new`
        // would spoil.
        if (what.rfind("created", 0) != 0 && what != "unknown class" && what != "no control yet") {
            copy.script = with_control(c.script.c_str());
        }
        cases.push_back(copy);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CtlshScript, ::testing::ValuesIn(script_cases()), [](const auto& info) {
        // GoogleTest takes only letters, digits and underscores here: "created by ProgID, any
        // case" becomes created_by_ProgID__any_case. Names must also be unique, so two labels may
        // not differ in punctuation alone.
        std::string name = info.param.what;
        std::replace_if(
            name.begin(), name.end(),
            [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return name;
    });

// An event fired on a worker thread ends `until` and prints once, whether it
// fires before or after the call's own result line.
TEST(Ctlsh, UntilHearsAnEventFromAWorkerThread) {
    const ScriptRun run =
        run_script(with_control("call FireLater 7\nuntil onlater 60000\ncall Add 1 1\n"));
    EXPECT_EQ(run.status, 0);
    // The worker's event line may come before or after the "=" of the call, so the lines are
    // compared sorted. "=" sorts before "= 2", and both before "event".
    std::vector<std::string> sorted = run.lines;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"=", "= 2", "event onlater 7"}));
    // Checked in the printed order: Add runs after `until`, so its answer comes last only if the
    // event was already printed by then.
    EXPECT_EQ(run.lines.back(), "= 2");
}

// A file made while `until-file` runs ends it without a line.
TEST(Ctlsh, UntilFileEndsWhenTheFileAppears) {
    test_support::TempDir dir;
    const std::string file = (dir / "later").string();
    std::thread writer([&] {
        // The delay gives ctlsh time to start waiting first. Should it start more slowly, the file
        // is already there and the script still ends without a line.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        test_support::write_text(file, "x");
    });
    const ScriptRun run = run_script("until-file \"" + file + "\" 60000\n");
    // Must come before the end of the test: the thread uses `file` by reference, and destroying a
    // std::thread that is still joinable terminates the program.
    writer.join();
    EXPECT_EQ(run.status, 0);
    // A timeout would print "timeout", so no output shows that the file ended the wait.
    EXPECT_TRUE(run.lines.empty());
}

TEST(Ctlsh, DestroysEveryControlAtTheEndOfInput) {
    test_support::TempDir dir;
    const std::string log = (dir / "log").string();
    // Two `new` commands must give two "destroyed" lines in the log, so the first control is not
    // lost when the second takes its place. The input ends right after FireLater, with no `until`
    // to wait for its event.
    const ScriptRun run = run_script(with_control("new Corvane.CtlshTest.1\ncall FireLater 1\n"),
                                     {"CTLSH_TEST_LOG=" + log});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(test_support::read_text(log), "destroyed\ndestroyed\n");
}

TEST(Ctlsh, GrabSavesTheWindowAsAPng) {
    test_support::TempDir dir;
    const std::string png = (dir / "window.png").string();
    // The first grab comes before `new` and is refused, so the picture read below is from the
    // second one.
    const ScriptRun run = run_script("grab \"" + png + "\"\n" + kNew + "grab \"" + png +
                                     "\"\ngrab\ngrab 5\ngrab \"/nonexistent/dir/x.png\"\n");
    EXPECT_EQ(run.lines, (std::vector<std::string>{"! no-control", "=", "! syntax", "! syntax",
                                                   "! not-saved"}));
    const std::vector<uint8_t> bytes = test_support::read_file(png);
    const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // std::equal reads eight bytes from the file's start, so a shorter file has to stop the test
    // here.
    ASSERT_GT(bytes.size(), signature.size());
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), bytes.begin()));
}

TEST(Ctlsh, GrabSavesAPartOfTheWindow) {
    test_support::TempDir dir;
    const std::string png = (dir / "part.png").string();
    // The numbers are x, y, width and height. A width of 0 and a missing height are both refused.
    // These grabs name the same file, so one that still wrote a picture of another size would fail
    // the checks below.
    const ScriptRun run =
        run_script(std::string(kNew) + "grab \"" + png + "\" 10 20 30 40\ngrab \"" + png +
                   "\" 0 0 0 5\ngrab \"" + png + "\" 0 0 5\n");
    EXPECT_EQ(run.lines, (std::vector<std::string>{"=", "! syntax", "! syntax"}));
    // The picture's size from its header: big-endian width and height.
    const std::vector<uint8_t> bytes = test_support::read_file(png);
    // word(20) reads up to byte 23, so the header needs 24 bytes.
    ASSERT_GE(bytes.size(), 24u);
    const auto word = [&](size_t at) {
        return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 |
               uint32_t{bytes[at + 2]} << 8 | uint32_t{bytes[at + 3]};
    };
    EXPECT_EQ(word(16), 30u);
    EXPECT_EQ(word(20), 40u);
}

TEST(Ctlsh, ReadsStandardInputWithoutAScript) {
    const test_support::ProgramResult r =
        test_support::run_program({bin_dir() + "/ctlsh", "--module", test_module()});
    // Empty output and status 0 need a standard input that ends without giving a command that
    // prints.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
}

TEST(Ctlsh, AMissingModuleOrScriptFails) {
    // Only a status other than 0 is required, so the exact code may change.
    EXPECT_NE(
        test_support::run_program({bin_dir() + "/ctlsh", "--module", "/nonexistent.so"}).status, 0);
    EXPECT_NE(test_support::run_program({bin_dir() + "/ctlsh", "/nonexistent.ctl"}).status, 0);
    EXPECT_NE(test_support::run_program({bin_dir() + "/ctlsh", "--frob"}).status, 0);
}

// The module entry points a control module exports: register and unregister
// succeed and do nothing; the class object is found by CLSID once loaded.
TEST(CtlshModule, EntryPoints) {
    // RTLD_NOW resolves every function at once, so an unresolved one fails here with a dlerror
    // text and not in the middle of a later call.
    void* module = dlopen(test_module().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using Fn = int32_t (*)();
    using ClassObject = const void* (*)(const char*);
    // dlsym returns a bare pointer, so the compiler can't check these signatures; they have to be
    // kept equal to the module's by hand.
    auto reg = reinterpret_cast<Fn>(dlsym(module, "DllRegisterServer"));
    auto unreg = reinterpret_cast<Fn>(dlsym(module, "DllUnregisterServer"));
    auto unload = reinterpret_cast<Fn>(dlsym(module, "DllCanUnloadNow"));
    auto object = reinterpret_cast<ClassObject>(dlsym(module, "DllGetClassObject"));
    ASSERT_TRUE(reg && unreg && unload && object);
    EXPECT_EQ(reg(), 0);
    EXPECT_EQ(unreg(), 0);
    // By the COM convention 0 means ready to unload and 1 means not.
    EXPECT_EQ(unload(), 1);
    EXPECT_NE(object("{6D1C5E0A-3B2F-4A77-9C1E-2F0B8D4A6E13}"), nullptr);
    // Differs from the CLSID above in the last digit only, so a match on part of the text would be
    // noticed.
    EXPECT_EQ(object("{6D1C5E0A-3B2F-4A77-9C1E-2F0B8D4A6E14}"), nullptr);
}

}  // namespace

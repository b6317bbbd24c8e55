/*
 * Tests that short texts such as passwords are sealed with a key kept in a private file, as hex or
 * base64, and opened again. The key file is created by the first sealing and then shared by other
 * instances, threads and processes that name the same path. The two directions fail differently:
 * sealing gives no value when the key file is unsuitable, while opening returns its input
 * unchanged when that is not a value sealed with this key. Many checks below therefore compare the
 * result with the input itself.
 */
#include "platform/base/protect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/temp_env.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::protect;
using test_support::UserDirs;

// Each test gets its own config folder, so it starts without a key file. key_file() is the path
// the free functions use, which lets tests inspect that file or hand it to a Protector.
class Protect : public testing::Test {
protected:
    UserDirs dirs_;
    fs::path key_file() const { return dirs_.config() / kKeyFileName; }
};

// Sealing adds a fixed number of bytes whatever the text, and hex doubles the sum. The samples
// include empty text and bytes that are not valid UTF-8, so the content is treated as plain bytes.
TEST_F(Protect, HexAndBase64RoundTrip) {
    for (const std::string& clear :
         std::vector<std::string>{"", "p", "plenk", "密码\xD6\xD0", std::string(300, 'x')}) {
        auto hex = protect_hex(clear);
        ASSERT_TRUE(hex.has_value());
        EXPECT_EQ(hex->size(), 2 * (kOverheadBytes + clear.size()));
        EXPECT_EQ(hex->find_first_not_of("0123456789ABCDEF"), std::string::npos) << *hex;
        EXPECT_EQ(unprotect_hex(*hex), clear);

        auto b64 = protect_base64(clear);
        ASSERT_TRUE(b64.has_value());
        EXPECT_EQ(unprotect_base64(*b64), clear);
    }
}

TEST_F(Protect, SameClearTextGivesDifferentValues) {
    // Two failed calls would compare equal as empty optionals, so this line also fails if nothing
    // was sealed.
    EXPECT_NE(protect_hex("secret"), protect_hex("secret")) << "a fresh nonce each time";
}

TEST_F(Protect, KeyFileIsPrivateAndExact) {
    ASSERT_TRUE(protect_hex("x").has_value());
    struct stat st {};
    // lstat does not follow links, so a symbolic link in the key's place would be seen as a link
    // and fail the next check.
    ASSERT_EQ(::lstat(key_file().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, static_cast<off_t>(kKeyBytes));
    EXPECT_EQ(st.st_uid, ::geteuid());
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dirs_.config())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1u) << "no temporary key file left";
}

struct StoredCase {
    const char* what;
    std::string stored;
};

// Stored text that was never sealed has to stay readable, so whatever does not decode or does not
// verify comes back byte for byte. The samples stop at different stages: wrong digits, odd or
// short length, and a plausible length with the wrong content.
TEST_F(Protect, ValuesThatAreNotOursReadAsTheTextItself) {
    const StoredCase cases[] = {
        StoredCase{"clear password", "plenk"},
        StoredCase{"empty", ""},
        StoredCase{"odd hex", "ABC"},
        StoredCase{"short hex", "00112233"},
        StoredCase{"hex of the right size, not ours", std::string(96, 'A')},
        StoredCase{"base64 not ours", "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZn"},
        StoredCase{"long garbage", std::string(100000, 'F')},
        StoredCase{"binary", std::string("\x00\xFF\x80\n", 4)}};
    for (const StoredCase& c : cases) {
        EXPECT_EQ(unprotect_hex(c.stored), c.stored) << c.what;
        EXPECT_EQ(unprotect_base64(c.stored), c.stored) << c.what;
    }
}

TEST_F(Protect, ATamperedValueReadsAsClearText) {
    std::string hex = *protect_hex("secret");
    for (size_t i : {size_t{0}, size_t{47}, size_t{80}, hex.size() - 1}) {
        std::string bad = hex;
        // The digit is certain to change: '0' becomes '1' and anything else becomes '0'.
        bad[i] = bad[i] == '0' ? '1' : '0';
        EXPECT_EQ(unprotect_hex(bad), bad) << "changed digit " << i;
    }
    // Dropping two digits removes one whole byte, so the text is still well-formed hex and has to
    // be refused for its content.
    EXPECT_EQ(unprotect_hex(hex.substr(0, hex.size() - 2)), hex.substr(0, hex.size() - 2));
}

TEST_F(Protect, LowerCaseHexStillOpens) {
    std::string hex = *protect_hex("secret");
    for (char& c : hex)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(unprotect_hex(hex), "secret");
}

TEST_F(Protect, ASecondInstanceUsesTheSameKey) {
    Protector first(key_file());
    auto sealed = first.protect_hex("shared");
    ASSERT_TRUE(sealed);
    // The second object has the path alone in common with the first, so it can open the value just
    // by reading the key file the first one left.
    Protector second(key_file());
    EXPECT_EQ(second.unprotect_hex(*sealed), "shared");
}

TEST_F(Protect, AnotherProcessCreatesTheKeyThisOneReads) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which skips destructors and exit handlers; run here, they
    // would act on the test state that the parent still uses. Its exit code is 0 only if the whole
    // value went into the pipe.
    if (child == 0) {
        ::close(pipe_fds[0]);
        auto hex = Protector(key_file()).protect_hex("from the child");
        int rc = hex && ::write(pipe_fds[1], hex->data(), hex->size()) ==
                             static_cast<ssize_t>(hex->size())
                     ? 0
                     : 1;
        ::_exit(rc);
    }
    ::close(pipe_fds[1]);
    std::string hex;
    char buf[256];
    // read returns 0 once every write end is closed, which is why the parent closes its own copy
    // first; otherwise this loop would wait forever.
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
        hex.append(buf, n);
    ::close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(unprotect_hex(hex), "from the child");
}

// The eight objects exist before any thread starts, and the key file does not, so the first
// sealings compete to create it. If two kept different keys, some of the 64 pairs below would give
// back the sealed text instead of "v".
TEST_F(Protect, InstancesRacingToCreateTheKeyAgreeOnIt) {
    std::vector<std::unique_ptr<Protector>> protectors;
    for (int i = 0; i < 8; ++i)
        protectors.push_back(std::make_unique<Protector>(key_file()));
    // The vector has its full size from the start, and each thread writes its own element, so no
    // lock is needed.
    std::vector<std::string> sealed(protectors.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < protectors.size(); ++i) {
        // A failed sealing is stored as empty text, which opens as empty and not as "v", so the
        // failure shows up in the checks below.
        threads.emplace_back([&, i] { sealed[i] = protectors[i]->protect_hex("v").value_or(""); });
    }
    for (auto& t : threads)
        t.join();
    for (size_t i = 0; i < protectors.size(); ++i) {
        for (size_t j = 0; j < protectors.size(); ++j) {
            EXPECT_EQ(protectors[j]->unprotect_hex(sealed[i]), "v") << i << " by " << j;
        }
    }
}

// The value is well formed and of the right size, so the key alone makes the difference; opening
// it with the wrong one must not yield altered text.
TEST_F(Protect, AValueFromAnotherKeyReadsAsText) {
    test_support::TempDir other;
    auto foreign = Protector(other / "k").protect_hex("theirs");
    ASSERT_TRUE(foreign);
    EXPECT_EQ(unprotect_hex(*foreign), *foreign);
}

TEST_F(Protect, AnUnsafeKeyFileIsRefusedAndNothingIsProtected) {
    fs::create_directories(dirs_.config());
    // The size is right, so the open mode 0644 is the one reason for refusal here. The short key
    // further down has mode 0600 and is refused for its size.
    test_support::write_text(key_file(), std::string(kKeyBytes, 'k'));
    ASSERT_EQ(::chmod(key_file().c_str(), 0644), 0);
    EXPECT_FALSE(protect_hex("secret").has_value()) << "never falls back to clear text";
    EXPECT_FALSE(protect_base64("secret").has_value());

    Protector wrong_size(dirs_.config() / "short.key");
    test_support::write_text(dirs_.config() / "short.key", "short");
    ::chmod((dirs_.config() / "short.key").c_str(), 0600);
    EXPECT_FALSE(wrong_size.protect_hex("secret").has_value());

    fs::create_symlink(key_file(), dirs_.config() / "link.key");
    EXPECT_FALSE(Protector(dirs_.config() / "link.key").protect_hex("secret").has_value());
}

}  // namespace

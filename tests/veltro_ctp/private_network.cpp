/*
 * Moves the test process into a Linux network namespace of its own and brings up the loopback
 * there, which starts out down. A global test environment, registered while static objects are
 * built, does this before the first test. Whether it worked is kept in one flag, and
 * AddLocalAddress refuses while that flag is false, so the machine's own loopback is not changed.
 */
#include "tests/veltro_ctp/private_network.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tests/support/strict.h"

namespace veltro_test {

namespace {
// Set only after the loopback is up: a failure after unshare leaves it false although the
// namespace has already changed.
bool g_private = false;
}  // namespace

bool InPrivateNetwork() {
    return g_private;
}

bool AddLocalAddress(uint32_t ip, std::string* why) {
    if (!g_private) {
        *why = "not in a namespace of our own";
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        *why = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    ifreq request{};
    // The alias label adds an address beside the one on "lo" itself. The label is fixed, so a
    // second call replaces the address set by the first.
    std::strncpy(request.ifr_name, "lo:1", IFNAMSIZ - 1);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(ip);
    std::memcpy(&request.ifr_addr, &address, sizeof address);
    const bool ok = ::ioctl(fd, SIOCSIFADDR, &request) == 0;
    if (!ok) *why = std::string("address: ") + std::strerror(errno);
    ::close(fd);
    return ok;
}

bool EnterPrivateNetwork(std::string* why) {
    if (::unshare(CLONE_NEWNET) != 0) {
        *why = std::string("unshare: ") + std::strerror(errno);
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        *why = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    // The flags just read are extended rather than replaced, so those already set survive the
    // write.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (!up) *why = std::string("loopback: ") + std::strerror(errno);
    ::close(fd);
    g_private = up;
    return up;
}

namespace {

class PrivateNetwork : public ::testing::Environment {
public:
    void SetUp() override {
        std::string why;
        if (EnterPrivateNetwork(&why)) return;
        if (test_support::strict_run()) {
            FAIL() << "no network namespace of our own: " << why << " (CORVANE_STRICT is set)";
        }
        std::fprintf(stderr, "no network namespace of our own (%s): the machine's loopback\n",
                     why.c_str());
    }
};

// Googletest takes ownership of the environment and deletes it, so nothing here does. The constant
// exists only so that its initialiser runs.
[[maybe_unused]] ::testing::Environment* const kPrivateNetwork =
    ::testing::AddGlobalTestEnvironment(new PrivateNetwork);

}  // namespace

}  // namespace veltro_test

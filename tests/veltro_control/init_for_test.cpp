// InitFor: the control's content for each mode, and the picture server that
// any other value starts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "control_fixture.h"
#include "veltro/server/picture_server.h"
#include "veltro/veltro.h"

namespace {

using veltro_control_test::ControlTest;

// A listening socket on the picture server's loopback port, or -1.
int listen_on_picture_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(veltro::kPictureServerPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void init_for(veltro::control::CVeltroCtrl& control, int32_t mode) {
    platform::automation::call(control, veltro::method::kInitFor, mode);
}

TEST_F(ControlTest, AnyOtherModeStartsThePictureServerOnce) {
    init_for(control(), 5);
    EXPECT_TRUE(control().picture_server_running());
    EXPECT_EQ(control().init_for_mode(), 5);
    // The port is taken by the control's server.
    EXPECT_EQ(listen_on_picture_port(), -1);
    // A second start while the server runs is refused and changes nothing.
    init_for(control(), 7);
    EXPECT_TRUE(control().picture_server_running());
    EXPECT_EQ(control().init_for_mode(), 5);
}

TEST_F(ControlTest, DestroyingTheControlStopsThePictureServer) {
    init_for(control(), 5);
    ASSERT_TRUE(control().picture_server_running());
    control_.reset();
    const int fd = listen_on_picture_port();
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
}

TEST_F(ControlTest, APictureServerThatCannotBindRunsNothing) {
    const int taken = listen_on_picture_port();
    ASSERT_GE(taken, 0);
    init_for(control(), 2);
    EXPECT_FALSE(control().picture_server_running());
    close(taken);
}

}  // namespace

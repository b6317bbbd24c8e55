// A failure inside the library while a link is made reaches the caller of
// KVP2pConnCreate as the library's own code (as the command functions give
// it), never as a set-up code or a device's answer, and leaves no handle.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "halvex/kvp2p.h"
#include "halvex/link/link_setup.h"

namespace {

using halvex::link::ClientState;
using halvex::link::LinkOutcome;
using halvex::link::LinkRequest;
using halvex::link::LinkSettings;

// Puts the road runner back whatever the test does.
struct MakerGuard {
    explicit MakerGuard(std::function<void()> fail) {
        halvex::link::set_link_maker([fail = std::move(fail)](const LinkRequest&, int, ClientState&,
                                                              const LinkSettings&) -> LinkOutcome {
            fail();
            return {};
        });
    }
    ~MakerGuard() { halvex::link::set_link_maker(nullptr); }
};

TEST(ConnCreateFailures, AnExceptionWhileLinkingIsTheLibrarysFailureCode) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        int result;
    };
    const Case cases[] = {
        {"memory exhausted", [] { throw std::bad_alloc(); }, KVP2P_ERR_NO_MEMORY},
        {"any other failure", [] { throw std::runtime_error("broken inside"); },
         KVP2P_ERR_INTERNAL},
        {"not an exception", [] { throw 3; }, KVP2P_ERR_INTERNAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakerGuard guard(c.fail);
        int stale = 0;
        auto* conn = reinterpret_cast<P2pConnection*>(&stale);
        EXPECT_EQ(
            KVP2pConnCreate(nullptr, "DEV000000001", "admin", "secret", &conn, KVP2P_LINK_TYPE_UDP),
            c.result);
        EXPECT_EQ(conn, nullptr) << "no handle after a failure";
    }
}

}  // namespace

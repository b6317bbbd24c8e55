// The library's set-up: the connection manager with the talk part plugged
// in as its talk sink.
#include <memory>

#include "common/devtext/ctp_codes.h"
#include "zandor/audio/shared_talkback.h"
#include "zandor/ctp/ctp_library.h"
#include "zandor/zandor_ctp.h"

namespace {

constexpr int32_t kKeepAliveSeconds = 30;

}  // namespace

extern "C" {

ZANDOR_API int32_t ZK_InitNetLib(void) {
    zandor::CtpManagerOptions options;
    options.keepalive_seconds = kKeepAliveSeconds;
    options.talk = std::make_shared<zandor::SharedTalkback>();
    // A manager the system refused its threads is a library that cannot
    // work: "Other error", as for a connection without a manager.
    return zandor::CtpInitLibrary(options) ? 0 : devtext::kCtpOtherError;
}

ZANDOR_API int32_t ZK_UninitNetLib(void) {
    zandor::CtpUninitLibrary();
    return 0;
}

}  // extern "C"

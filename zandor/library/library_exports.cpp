// The library's set-up: the connection manager with the talk part plugged
// in as its talk sink.
#include <memory>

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
    zandor::CtpInitLibrary(options);
    return 0;
}

ZANDOR_API int32_t ZK_UninitNetLib(void) {
    zandor::CtpUninitLibrary();
    return 0;
}

}  // extern "C"

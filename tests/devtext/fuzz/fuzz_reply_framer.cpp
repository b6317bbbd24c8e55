// The reply framer under libFuzzer: the input is fed whole and cut in two at
// a place its last byte chooses (so a plain reply is a valid input); both must agree, and what a
// complete frame hands out must lie inside what was fed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/devtext/reply_framer.h"

namespace {

constexpr devtext::ReplyFrameRules kRules{"CTP/1.", 512, 4096};

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t cut = data[size - 1] % (size + 1);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    devtext::ReplyFramer whole(kRules);
    const devtext::ReplyFrameStatus a = whole.feed(bytes);
    devtext::ReplyFramer split(kRules);
    split.feed(bytes.substr(0, cut));
    const devtext::ReplyFrameStatus b = split.feed(bytes.substr(cut));
    check(a == b);
    if (a == devtext::ReplyFrameStatus::kComplete) {
        check(whole.body() == split.body() && whole.rest() == split.rest());
        const int64_t length = whole.frame().content_length;
        check(length <= kRules.body_max);
        check(whole.body().size() == static_cast<size_t>(length < 0 ? 0 : length));
        check(whole.body().size() + whole.rest().size() <= bytes.size());
    }
    return 0;
}

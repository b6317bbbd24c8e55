// libFuzzer target over the skin reader. The first byte chooses the layer:
// even, the rest is a whole .bsk file (container and stream); odd, the rest
// is an inflated stream read straight into a fresh set of elements.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "glimra/gzip_member.h"
#include "glimra/report_sink.h"
#include "glimra/skin_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        glimra::set_report_sink([](const QString&) {});
        return true;
    }();
    (void)quiet;
    if (size < 1) return 0;
    const std::span<const uint8_t> body(data + 1, size - 1);
    if ((data[0] & 1) == 0) {
        std::vector<uint8_t> out(std::max<size_t>(body.size() * 5, 64));
        uint32_t capacity = static_cast<uint32_t>(out.size());
        if (glimra::decode_gzip_member(body.data(), body.size(), out.data(), capacity) !=
            glimra::GzipResult::ok)
            return 0;
        glimra::SkinSet set;
        glimra::read_skin_stream(std::span<const uint8_t>(out.data(), capacity), set);
        return 0;
    }
    glimra::SkinSet set;
    glimra::read_skin_stream(body, set);
    return 0;
}

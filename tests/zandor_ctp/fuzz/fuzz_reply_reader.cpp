// Fuzz target: reading a reply that arrives in segments, with and without a
// body callback.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zandor/ctp/ctp_reply_reader.h"

using namespace zandor;

namespace {

// The first byte of each step chooses the segment length; the stream ends
// with a time-out.
class Segments final : public CtpByteSource {
public:
    Segments(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int32_t receive(char* buffer, int32_t room, uint32_t) override {
        if (at_ >= size_) return -2;
        const size_t want = 1 + data_[at_++] % 64;
        const size_t n = std::min({want, size_ - at_, static_cast<size_t>(room)});
        std::memcpy(buffer, data_ + at_, n);
        at_ += n;
        return static_cast<int32_t>(n);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

int sink(const char*, int32_t, void* context) {
    return ++*static_cast<int*>(context) < 50;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<char> buffer(kCtpBufferSize);
    for (int mode = 0; mode < 3; ++mode) {
        Segments source(data + 1, size - 1);
        const int32_t first = source.receive(buffer.data(), kCtpBufferSize - 1, 0);
        int calls = 0;
        CtpReplyCallbacks callbacks;
        if (mode > 0) {
            callbacks.callback = &sink;
            callbacks.context = &calls;
            callbacks.raw = mode == 2;
        }
        CtpReadReply(source, buffer.data(), first, 10, callbacks);
    }
    return 0;
}

// The element index of the XML reader: one 32-byte record per element, kept
// in segments so that growing never moves records already built, and the
// parse that fills it from the document text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::xml {

// The fields the records pack their values into. Input that does not fit is
// refused with a parse error rather than stored wrapped.
inline constexpr uint32_t kStartTagBits = 22;
inline constexpr uint32_t kMaxStartTagBytes = (1u << kStartTagBits) - 1;
inline constexpr uint32_t kMaxEndTagBytes = (1u << (32 - kStartTagBits)) - 1;
inline constexpr uint32_t kMaxDepth = 0xFFFF;

struct ElementRecord {
    int32_t start = 0;         // offset of the element's '<'
    int32_t length = 0;        // to the end of its end tag (or of its start tag)
    uint32_t tag_lengths = 0;  // bits 0-21 start tag, bits 22-31 end tag
    uint32_t flags = 0;        // bits 0-15 depth, and the kFlag bits
    int32_t parent = 0;
    int32_t first_child = 0;
    int32_t next = 0;
    int32_t previous = 0;  // the first child's previous is the last sibling

    static constexpr uint32_t kDepthMask = 0xFFFF;
    static constexpr uint32_t kFirstChild = 1u << 19;
    static constexpr uint32_t kNotEnded = 1u << 20;
    static constexpr uint32_t kContentNotWellFormed = 1u << 21;
    static constexpr uint32_t kDocumentNotWellFormed = 1u << 23;  // record 0 only

    uint32_t start_tag_length() const { return tag_lengths & kMaxStartTagBytes; }
    uint32_t end_tag_length() const { return tag_lengths >> kStartTagBits; }
    uint32_t depth() const { return flags & kDepthMask; }
};
static_assert(sizeof(ElementRecord) == 32);

class ElementIndex {
public:
    static constexpr int32_t kSegmentRecords = 65536;

    // Room for `records` records, all cleared; one record (record 0) in use.
    void reset(size_t records);
    bool empty() const { return segments_.empty(); }

    ElementRecord& operator[](int32_t i) { return segments_[i >> 16][i & 0xFFFF]; }
    const ElementRecord& operator[](int32_t i) const { return segments_[i >> 16][i & 0xFFFF]; }

    // The next free record, cleared; -1 when the index cannot grow further.
    int32_t add();
    int32_t used() const { return used_; }

private:
    void grow(size_t records);

    std::vector<std::unique_ptr<ElementRecord[]>> segments_;
    std::vector<int32_t> segment_sizes_;
    size_t capacity_ = 0;
    int32_t used_ = 0;
};

struct ParseOutcome {
    bool well_formed = false;  // one top-level element and no error
    std::string error;         // the first error, empty when none
};

// Builds `index` over `doc` (at most INT32_MAX bytes).
ParseOutcome build_index(std::string_view doc, ElementIndex& index);

}  // namespace corvane::xml

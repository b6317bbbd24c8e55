/*
 * Scans a document once from front to back and builds a table of element records that refer to
 * each other by index and to the text by byte offset. Record 0 stands for the document, so a link
 * of 0 also means none. run() passes start and end tags to their handlers, which keep stack_ and
 * open_by_name_ in step as the list of open elements. An error does not stop the scan: the first
 * message is kept, flags mark where the trouble lies, and elements without an end tag become
 * childless siblings of what they held.
 */
#include "corvane/xml/xml_element_index.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "corvane/xml/xml_node_scan.h"

namespace corvane::xml {

void ElementIndex::reset(size_t records) {
    segments_.clear();
    segment_sizes_.clear();
    capacity_ = 0;
    // At least one record is needed, because used_ starts at 1 to set record 0 aside.
    grow(std::max<size_t>(records, 1));
    used_ = 1;
}

// Only the last segment may be partly sized. With S records to a segment, a request for 2S + 10
// gives two full ones and one of 10, and a later call copies just that last one into a bigger
// block. A reference to a record there therefore does not outlive an add() that grows the table.
void ElementIndex::grow(size_t records) {
    const size_t segments = (records + kSegmentRecords - 1) / kSegmentRecords;
    segments_.reserve(segments * 2 + 4);
    segment_sizes_.reserve(segments * 2 + 4);
    for (size_t s = 0; s < segments; ++s) {
        const size_t want =
            s + 1 < segments ? size_t{kSegmentRecords} : records - (segments - 1) * kSegmentRecords;
        if (s < segments_.size()) {
            const size_t have = static_cast<size_t>(segment_sizes_[s]);
            if (have >= want) continue;
            // Only a last, partly sized segment is ever replaced.
            auto bigger = std::make_unique<ElementRecord[]>(want);
            std::copy(segments_[s].get(), segments_[s].get() + have, bigger.get());
            segments_[s] = std::move(bigger);
            segment_sizes_[s] = static_cast<int32_t>(want);
        } else {
            segments_.push_back(std::make_unique<ElementRecord[]>(want));
            segment_sizes_.push_back(static_cast<int32_t>(want));
        }
    }
    capacity_ = std::max(capacity_, records);
}

int32_t ElementIndex::add() {
    if (static_cast<size_t>(used_) == capacity_) {
        if (used_ == std::numeric_limits<int32_t>::max()) return -1;
        // Grows by half, 72 records to 108. The second operand matters at one record, where 1 * 3
        // / 2 is still 1.
        const size_t more = std::max<size_t>(static_cast<size_t>(used_) * 3 / 2, used_ + 1u);
        grow(std::min<size_t>(more, std::numeric_limits<int32_t>::max()));
    }
    const int32_t i = used_++;
    (*this)[i] = ElementRecord{};
    return i;
}

namespace {

std::string quoted_message(std::string_view before, std::string_view name, std::string_view middle,
                           size_t offset) {
    std::string m;
    m.reserve(before.size() + name.size() + middle.size() + 12);
    m.append(before).append(name).append(middle).append(std::to_string(offset));
    return m;
}

// Serves one document: the stack and the outcome build up over a single run() and are not reset.
// The text is held as a view, so it must stay alive meanwhile.
class IndexBuilder {
public:
    IndexBuilder(std::string_view doc, ElementIndex& index) : doc_(doc), index_(index) {}

    ParseOutcome run();

private:
    struct Open {
        int32_t index;
        std::string_view name;
    };

    void fail(std::string text) {
        index_[0].flags |= ElementRecord::kDocumentNotWellFormed;
        // The mark goes to the innermost open element, and is set even when an earlier message is
        // kept.
        if (!stack_.empty())
            index_[stack_.back().index].flags |= ElementRecord::kContentNotWellFormed;
        if (outcome_.error.empty()) outcome_.error = std::move(text);
    }

    void start_tag(const Node& n);
    void end_tag(const Node& n);
    void link_last_child(int32_t parent, int32_t child);
    // Closes the open elements from stack position `from` up as not ended:
    // each loses its content, and its children follow it as siblings under
    // `target`, in document order.
    void close_not_ended(size_t from, int32_t target, std::string error);
    void pop_to(size_t size);

    std::string_view doc_;
    ElementIndex& index_;
    ParseOutcome outcome_;
    std::vector<Open> stack_;
    // Stack positions of the open elements by name, innermost last, so an
    // end tag finds its element without walking the whole stack.
    std::unordered_map<std::string_view, std::vector<uint32_t>> open_by_name_;
};

// The first child's `previous` points to the last child, so appending needs no walk. Children 2, 5
// and 7 have `next` 5, 7, 0 and `previous` 7, 2, 5; kFirstChild tells where the list begins, as
// `previous` cannot.
void IndexBuilder::link_last_child(int32_t parent, int32_t child) {
    ElementRecord& c = index_[child];
    c.parent = parent;
    c.next = 0;
    const int32_t first = index_[parent].first_child;
    if (first == 0) {
        index_[parent].first_child = child;
        c.previous = child;
        c.flags |= ElementRecord::kFirstChild;
        return;
    }
    const int32_t last = index_[first].previous;
    index_[last].next = child;
    c.previous = last;
    index_[first].previous = child;
}

void IndexBuilder::start_tag(const Node& n) {
    const size_t depth = stack_.size();
    if (n.length > kMaxStartTagBytes) {
        fail("Element tag at offset " + std::to_string(n.start) + " longer than " +
             std::to_string(kMaxStartTagBytes) + " bytes");
        return;
    }
    // The root has depth 0, so kMaxDepth + 1 elements can be open at once. A refused tag gets no
    // record and is not pushed, so elements inside it are linked to the enclosing one.
    if (depth > kMaxDepth) {
        fail("Element at offset " + std::to_string(n.start) + " nested deeper than " +
             std::to_string(kMaxDepth) + " levels");
        return;
    }
    const int32_t i = index_.add();
    if (i < 0) {
        fail("Too many elements at offset " + std::to_string(n.start));
        return;
    }
    ElementRecord& r = index_[i];
    r.start = static_cast<int32_t>(n.start);
    // Covers the start tag alone, which is final for an empty element; end_tag replaces it for the
    // others.
    r.length = static_cast<int32_t>(n.length);
    r.tag_lengths = static_cast<uint32_t>(n.length);
    // This assignment overwrites the flags, so it must come before link_last_child, which may add
    // kFirstChild.
    r.flags = static_cast<uint32_t>(depth);
    link_last_child(stack_.empty() ? 0 : stack_.back().index, i);
    if (!n.empty_element) {
        const std::string_view name = tag_name(doc_.substr(n.start, n.length), 1);
        stack_.push_back({i, name});
        open_by_name_[name].push_back(static_cast<uint32_t>(stack_.size() - 1));
    }
}

void IndexBuilder::end_tag(const Node& n) {
    if (n.length > kMaxEndTagBytes) {
        fail("Element end tag at offset " + std::to_string(n.start) + " longer than " +
             std::to_string(kMaxEndTagBytes) + " bytes");
        return;
    }
    const std::string_view name = tag_name(doc_.substr(n.start, n.length), 2);
    const auto found = open_by_name_.find(name);
    if (found == open_by_name_.end() || found->second.empty()) {
        fail(quoted_message("No start tag for end tag '", name, "' at offset ", n.start));
        return;
    }
    // The innermost open element of that name is the one that ends. If b is open inside a and the
    // end tag of a comes, `at` is 0 and the stack holds 2, so b is closed as not ended and a then
    // ends normally.
    const size_t at = found->second.back();
    if (at + 1 < stack_.size()) {
        const Open& inner = stack_.back();
        std::string error = quoted_message("End tag '", name, "' at offset ", n.start + 1);
        error.append(" does not match start tag '").append(inner.name).append("' at offset ");
        error.append(std::to_string(index_[inner.index].start));
        close_not_ended(at + 1, stack_[at].index, std::move(error));
    }
    ElementRecord& r = index_[stack_[at].index];
    // An element starting at 10 whose 4-byte end tag starts at 40 gets length 34.
    r.length = static_cast<int32_t>(n.start + n.length) - r.start;
    r.tag_lengths |= static_cast<uint32_t>(n.length) << kStartTagBits;
    pop_to(at);
}

void IndexBuilder::close_not_ended(size_t from, int32_t target, std::string error) {
    // Comes before the loop, while the stack is whole: it marks the innermost open element, and
    // the loop takes that mark off so that it can pass to the target.
    fail(std::move(error));
    // The document's children have depth 0, the same as record 0 itself, so target 0 cannot use
    // the + 1.
    const uint32_t child_depth = target == 0 ? 0 : index_[target].depth() + 1;
    bool content_mark = false;
    // Goes from the outermost inwards. An open element is its parent's last child, so once its
    // parent's children have moved to the target it is the last child there, and its own children
    // can follow it in turn.
    for (size_t k = from; k < stack_.size(); ++k) {
        ElementRecord& r = index_[stack_[k].index];
        r.length = static_cast<int32_t>(r.start_tag_length());
        r.flags |= ElementRecord::kNotEnded;
        if (r.flags & ElementRecord::kContentNotWellFormed) {
            r.flags &= ~ElementRecord::kContentNotWellFormed;
            content_mark = true;
        }
        const int32_t kids = r.first_child;
        r.first_child = 0;
        if (kids == 0) continue;
        for (int32_t c = kids; c != 0; c = index_[c].next) {
            ElementRecord& child = index_[c];
            child.parent = target;
            child.flags = (child.flags & ~ElementRecord::kDepthMask) | child_depth;
        }
        index_[kids].flags &= ~ElementRecord::kFirstChild;
        // The closed element is the target's last child: its children follow it.
        const int32_t first = index_[target].first_child;
        const int32_t last = index_[first].previous;
        // Both list ends are read before the links change, since the first kid's `previous` is
        // overwritten below. If the target has children 2 to 4 and the kids are 5 to 7, 4 leads to
        // 5, 5 points back to 4, and 2 now names 7 as last.
        const int32_t kids_last = index_[kids].previous;
        index_[last].next = kids;
        index_[kids].previous = last;
        index_[first].previous = kids_last;
    }
    if (content_mark && target != 0) index_[target].flags |= ElementRecord::kContentNotWellFormed;
    pop_to(from);
}

void IndexBuilder::pop_to(size_t size) {
    while (stack_.size() > size) {
        // Both containers are pushed together, so the last position under this name is the one
        // being popped. The emptied list stays in the map, which is why end_tag also tests for
        // empty.
        open_by_name_[stack_.back().name].pop_back();
        stack_.pop_back();
    }
}

ParseOutcome IndexBuilder::run() {
    // A first guess of one element per 64 bytes: 6400 bytes give 108 records, and add() grows the
    // table if that is too few.
    index_.reset(doc_.size() / 64 + 8);
    if (doc_.empty()) {
        outcome_.error = "Empty document";
        return outcome_;
    }
    stack_.reserve(6);
    size_t pos = 0;
    for (;;) {
        const Node n = scan_node(doc_, pos);
        if (n.kind == NodeKind::kEnd) break;
        // Error nodes are stepped over like the rest, so elements after a fault are still indexed.
        pos = n.start + n.length;
        switch (n.kind) {
            case NodeKind::kError:
                fail(n.error);
                break;
            case NodeKind::kElement:
                start_tag(n);
                break;
            case NodeKind::kEndTag:
                end_tag(n);
                break;
            default:
                break;
        }
    }
    if (!stack_.empty()) {
        const Open& inner = stack_.back();
        // Whatever is still open goes under the document, so the children of an unended root
        // become its siblings. The message is built before the call pops the entry `inner` refers
        // to.
        close_not_ended(0, 0,
                        quoted_message("Element '", inner.name, "' at offset ",
                                       static_cast<size_t>(index_[inner.index].start)) +
                            " not ended");
    }
    index_[0].length = static_cast<int32_t>(doc_.size());
    const int32_t root = index_[0].first_child;
    if (root == 0) {
        if (outcome_.error.empty()) outcome_.error = "No root element";
    } else if (index_[root].next != 0) {
        if (outcome_.error.empty()) outcome_.error = "Root element has sibling";
    }
    // A missing root or a second one sets no flag above, only a message if none is there yet, so
    // both are tested again here.
    outcome_.well_formed = (index_[0].flags & ElementRecord::kDocumentNotWellFormed) == 0 &&
                           root != 0 && index_[root].next == 0;
    return outcome_;
}

}  // namespace

// Rebuilds `index` from nothing. Records keep offsets into `doc` as int32_t, so it must be shorter
// than 2^31 bytes.
ParseOutcome build_index(std::string_view doc, ElementIndex& index) {
    return IndexBuilder(doc, index).run();
}

}  // namespace corvane::xml

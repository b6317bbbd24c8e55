// Wire form of the command records: packed, little-endian, field by field.
//
// Each record's fields are listed once, in wire order, in a `Fields<R>`
// specialisation (record_fields.h). Three visitors walk that list: the sizer
// (at compile time, so every size is a static_assert), the writer and the
// reader. The records' in-memory layout never reaches the wire.
//
// Text fields (char arrays) pass through byte for byte: a text that fills
// its field (a 32-octet Wi-Fi name) has no NUL, and writing back what was
// read must give the device the same bytes. Whoever reads a text field reads
// it with its bound (strnlen).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

#include "halvex/kvp2p.h"
#include "platform/base/byte_order.h"

namespace p2precords {

template <class R>
struct Fields;  // specialised per record: static constexpr void visit(V&, R&)

// What the three visitors share: an array is its elements in order, a
// nested record its own field list. Each visitor adds the scalar types.
template <class Visitor>
class FieldWalker {
public:
    template <class T, size_t N>
    constexpr void operator()(T (&a)[N]) {
        for (auto& e : a)
            self()(e);
    }
    template <class R>
    requires std::is_class_v<R>
    constexpr void operator()(R& r) { Fields<R>::visit(self(), r); }

private:
    constexpr Visitor& self() { return static_cast<Visitor&>(*this); }
};

// Counts the wire bytes of a record.
class Sizer : public FieldWalker<Sizer> {
public:
    using FieldWalker::operator();
    constexpr void operator()(uint8_t&) { size += 1; }
    constexpr void operator()(uint16_t&) { size += 2; }
    constexpr void operator()(int32_t&) { size += 4; }
    constexpr void operator()(uint32_t&) { size += 4; }
    constexpr void operator()(char&) { size += 1; }

    size_t size = 0;
};

template <class R>
constexpr size_t wire_size() {
    Sizer s;
    R r{};
    Fields<R>::visit(s, r);
    return s.size;
}

// Writes a record at the front of `out`, which must hold wire_size<R>().
class Writer : public FieldWalker<Writer> {
public:
    explicit Writer(std::span<uint8_t> out) : out_(out) {}

    using FieldWalker::operator();

    void operator()(const uint8_t& v) { out_[pos_++] = v; }
    void operator()(const char& v) { out_[pos_++] = static_cast<uint8_t>(v); }
    void operator()(const uint16_t& v) {
        platform::store_le16(&out_[pos_], v);
        pos_ += 2;
    }
    void operator()(const uint32_t& v) {
        platform::store_le32(&out_[pos_], v);
        pos_ += 4;
    }
    void operator()(const int32_t& v) { (*this)(static_cast<uint32_t>(v)); }

    size_t position() const { return pos_; }

private:
    std::span<uint8_t> out_;
    size_t pos_ = 0;
};

// Reads a record from the front of `in`, which must hold wire_size<R>().
class Reader : public FieldWalker<Reader> {
public:
    explicit Reader(std::span<const uint8_t> in) : in_(in) {}

    using FieldWalker::operator();

    void operator()(uint8_t& v) { v = in_[pos_++]; }
    void operator()(char& v) { v = static_cast<char>(in_[pos_++]); }
    void operator()(uint16_t& v) {
        v = platform::load_le16(&in_[pos_]);
        pos_ += 2;
    }
    void operator()(uint32_t& v) {
        v = platform::load_le32(&in_[pos_]);
        pos_ += 4;
    }
    void operator()(int32_t& v) {
        uint32_t u;
        (*this)(u);
        v = static_cast<int32_t>(u);
    }
    size_t position() const { return pos_; }
    void skip(size_t n) { pos_ += n; }

private:
    std::span<const uint8_t> in_;
    size_t pos_ = 0;
};

template <class R>
std::vector<uint8_t> encode(const R& record) {
    std::vector<uint8_t> out(wire_size<R>());
    R copy = record;
    Writer w(out);
    Fields<R>::visit(w, copy);
    return out;
}

// Decodes `bytes` (at least wire_size<R>()) into `record`.
template <class R>
void decode(std::span<const uint8_t> bytes, R& record) {
    Reader r(bytes);
    Fields<R>::visit(r, record);
}

// A record answer over the caller's record: the record as it is, overlaid
// with the `received` bytes of the answer, read back. Fields the answer does
// not reach keep their values.
template <class R>
void overlay(std::span<const uint8_t> answer, R& record) {
    auto bytes = encode(record);
    const size_t n = std::min(answer.size(), bytes.size());
    std::copy_n(answer.begin(), n, bytes.begin());
    decode(bytes, record);
}

}  // namespace p2precords

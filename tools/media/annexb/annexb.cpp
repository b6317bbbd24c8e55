/*
 * Cuts a byte stream at its start codes and groups the pieces into pictures, without copying any
 * data. split_nal_units does the scanning, and split_access_units and nal_types both build on its
 * result. The spans point into the caller's buffer, which must stay alive and unchanged while they
 * are used.
 */
#include "tools/media/annexb/annexb.h"

#include <fstream>
#include <iterator>

namespace annexb {

namespace {

// Offset of the next 00 00 01 at or after `from`, or the stream's size.
size_t find_start_code(std::span<const uint8_t> s, size_t from) {
    for (size_t i = from; i + 3 <= s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) return i;
    }
    return s.size();
}

// Types 3 and 4 are left out because those data partitions do not begin with first_mb_in_slice.
bool is_slice(uint8_t type) {
    return type == 1 || type == 2 || type == 5;
}

bool opens_unit_after_slice(uint8_t type) {
    return type == 6 || type == 7 || type == 8 || type == 9 || (type >= 14 && type <= 18);
}

}  // namespace

// In 00 00 00 01 67 AA 00 00 01 65 the first code is found at 1 and the next at 6. The units are
// bytes 0 to 5 with type 7 and bytes 6 to 9 with type 5.
std::vector<NalUnit> split_nal_units(std::span<const uint8_t> stream) {
    std::vector<NalUnit> units;
    size_t code = find_start_code(stream, 0);
    while (code < stream.size()) {
        const size_t payload = code + 3;
        const size_t next = find_start_code(stream, payload);
        // A zero before the next 00 00 01 is the first byte of its 4-byte form.
        size_t end = next;
        if (next < stream.size() && end > payload && stream[end - 1] == 0) --end;
        // The 4-byte form's leading zero belongs to this unit's start code.
        const size_t begin = (code > 0 && stream[code - 1] == 0) ? code - 1 : code;
        // Two start codes with nothing between them give no unit, so each unit has at least its
        // header byte.
        if (payload < end) {
            units.push_back(
                {stream.subspan(begin, end - begin), static_cast<uint8_t>(stream[payload] & 0x1F)});
        }
        code = next;
    }
    return units;
}

std::vector<std::span<const uint8_t>> split_access_units(std::span<const uint8_t> stream) {
    std::vector<std::span<const uint8_t>> units;
    const std::vector<NalUnit> nals = split_nal_units(stream);
    const uint8_t* unit_begin = nullptr;
    const uint8_t* unit_end = nullptr;
    bool has_slice = false;
    auto close_unit = [&] {
        if (unit_begin) units.emplace_back(unit_begin, unit_end);
        unit_begin = nullptr;
        has_slice = false;
    };
    for (const NalUnit& nal : nals) {
        const uint8_t* nal_begin = nal.bytes.data();
        bool starts_unit = false;
        if (opens_unit_after_slice(nal.type)) {
            starts_unit = has_slice;
        } else if (is_slice(nal.type)) {
            // first_mb_in_slice is ue(v): a leading 1 bit codes 0.
            const size_t header = (nal.bytes[2] == 1) ? 3 : 4;
            // For 00 00 01 65 88 the header is at 3, and 0x88 has its top bit set, so this slice
            // begins a picture.
            const bool first_mb_zero =
                nal.bytes.size() > header + 1 && (nal.bytes[header + 1] & 0x80) != 0;
            starts_unit = has_slice && first_mb_zero;
        }
        // Closed before the unit is added, so that it becomes the first of the new access unit.
        if (starts_unit) close_unit();
        if (!unit_begin) unit_begin = nal_begin;
        unit_end = nal_begin + nal.bytes.size();
        if (is_slice(nal.type)) has_slice = true;
    }
    close_unit();
    return units;
}

std::vector<uint8_t> nal_types(std::span<const uint8_t> unit) {
    std::vector<uint8_t> types;
    for (const NalUnit& nal : split_nal_units(unit))
        types.push_back(nal.type);
    return types;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace annexb

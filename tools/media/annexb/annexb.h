// Splits an H.264 Annex-B byte stream into NAL units and access units.
//
// An access unit starts at the first access unit delimiter, SEI, sequence or
// picture parameter set (or NAL types 14 to 18) that follows a slice of the
// previous picture, or at a slice whose first_mb_in_slice is 0 when the
// current unit already holds a slice. That covers streams with and without
// delimiters and with parameter sets repeated before key pictures; each
// field of a field-coded stream is its own access unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace annexb {

struct NalUnit {
    std::span<const uint8_t> bytes;  // with its start code
    uint8_t type = 0;                // nal_unit_type (low five bits of the header)
};

std::vector<NalUnit> split_nal_units(std::span<const uint8_t> stream);

// Each access unit as a view into `stream`, start codes included.
std::vector<std::span<const uint8_t>> split_access_units(std::span<const uint8_t> stream);

// nal_unit_type of every NAL unit in `unit`, in order.
std::vector<uint8_t> nal_types(std::span<const uint8_t> unit);

// Whole file; empty when it cannot be read.
std::vector<uint8_t> read_file(const std::string& path);

}  // namespace annexb

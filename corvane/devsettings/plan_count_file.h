// The number of recording plans the page holds, kept as `TNUM` in section
// [FirstNum] of ".\TestInfoNum.xin" (only the plan page reads and writes it).
// The value always stays within 0 to the page's three rows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace corvane::devsettings {

inline constexpr std::string_view kPlanCountFile = ".\\TestInfoNum.xin";
inline constexpr std::string_view kPlanCountSection = "FirstNum";
inline constexpr std::string_view kPlanCountKey = "TNUM";

class PlanCountFile {
public:
    PlanCountFile();  // the data folder's file
    explicit PlanCountFile(std::filesystem::path path) : path_(std::move(path)) {}

    // 0 when missing; a stored value outside 0 to 3 reads held to it.
    int32_t Read() const;
    // Writes `count` held to 0 to 3.
    void Write(int32_t count) const;
    // A real add or delete: one more or one fewer, held to 0 to 3.
    int32_t Add(int32_t delta) const;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace corvane::devsettings

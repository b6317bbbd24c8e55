// Files of the tests: a temporary folder, this process's scratch folder, a
// folder of data that the test processes of one build share, and whole-file
// reads and writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes. Throws when none can be made.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// `name` in this process's scratch folder (made on first use, removed when
// the process ends).
std::string scratch_path(const std::string& name);

// `name` in the build's shared test data folder (<build>/test-data; the
// scratch folder outside a build). When it is not there yet, `make` writes
// it at the path it is given, which is then renamed into place: parallel
// test processes never see half a file, and each file is made once per
// build. Throws when `make` does, or when the rename fails.
std::string shared_data_file(const std::string& name,
                             const std::function<void(const std::string& path)>& make);

// Whole files; a read of a missing file is empty.
std::vector<uint8_t> read_file(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);
void write_text(const std::filesystem::path& path, std::string_view text);

}  // namespace test_support

/*
 * Makes temporary folders, hands out paths in them and moves whole files in and out byte for byte.
 * One scratch folder per process, made on first use, backs the scratch paths and also the shared
 * data when CORVANE_BIN_DIR is unset. Shared data goes through a check, a build under a temporary
 * name and a rename, so a finished item is reused without calling its maker again.
 */
#include "tests/support/files.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test_support {

namespace fs = std::filesystem;

namespace {

fs::path make_temp_dir(const std::string& stem) {
    std::string pattern = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
    // mkdtemp overwrites the six X's in place, so afterwards `pattern` holds the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    }
    return pattern;
}

// Removed by the static destructors at the end of the process.
const TempDir& scratch() {
    static const TempDir instance;
    return instance;
}

}  // namespace

TempDir::TempDir() : path_(make_temp_dir("corvane-test")) {}

TempDir::~TempDir() {
    // With an error code a failed removal does not throw, which in a destructor would end the
    // program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string scratch_path(const std::string& name) {
    return (scratch() / name).string();
}

std::string shared_data_file(const std::string& name,
                             const std::function<void(const std::string& path)>& make) {
    // Chosen once per process, on the first call: /b/bin gives /b/test-data, and later changes to
    // the variable have no effect.
    static const fs::path dir = [] {
        const char* bin = std::getenv("CORVANE_BIN_DIR");
        fs::path d = bin ? fs::path(bin).parent_path() / "test-data" : scratch().path();
        fs::create_directories(d);
        return d;
    }();
    const fs::path path = dir / name;
    if (fs::exists(path)) return path.string();
    // The process id keeps parallel programs off each other's temporary, and the shared parent
    // folder lets the rename replace a copy.
    const std::string temp = path.string() + ".tmp" + std::to_string(getpid());
    make(temp);
    std::error_code error;
    fs::rename(temp, path, error);
    if (error) {
        // Another test program published the same item first (a folder cannot
        // be renamed over a full one): theirs serves.
        std::error_code ignored;
        fs::remove_all(temp, ignored);
        if (!fs::exists(path)) throw std::runtime_error("cannot publish " + path.string());
    }
    return path.string();
}

std::vector<uint8_t> read_file(const fs::path& path) {
    // If the open fails, the first iterator already equals the end one, so the result is empty.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void write_text(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Writing by length keeps zero bytes inside the text.
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace test_support

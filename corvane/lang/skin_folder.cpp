/*
 * Holds the chosen skin folder in one process-wide string behind a mutex and builds picture paths
 * from it. The path functions work on a copy, so the disk is checked without the lock.
 */
#include "corvane/lang/skin_folder.h"

#include <mutex>

#include "corvane/lang/lang_table.h"
#include "platform/base/paths.h"

namespace corvane::lang {
namespace {

struct SkinState {
    std::mutex mutex;
    std::string dir{kChineseSkinDir};
};

SkinState& state() {
    static SkinState s;
    return s;
}

}  // namespace

std::string SkinDirFor(int lan_type) {
    return std::string(lan_type == kLanTypeEnglish ? kEnglishSkinDir : kChineseSkinDir);
}

std::string SkinDir() {
    std::lock_guard lock(state().mutex);
    return state().dir;
}

void SetSkinDir(std::string_view skin_dir) {
    std::lock_guard lock(state().mutex);
    state().dir = std::string(skin_dir);
}

std::filesystem::path SkinImagePath(std::string_view name) {
    std::string relative = SkinDir();
    if (name.empty() || (name.front() != '\\' && name.front() != '/')) relative += '\\';
    relative += name;
    return platform::paths::resource(relative);
}

std::filesystem::path ProgramBitmapPath(int id) {
    const std::string file = std::to_string(id) + ".png";
    const std::string dir = SkinDir();
    // Takes the last folder name, "en" from "skin\en"; with no separator, npos + 1 wraps to 0 and
    // the whole string is used.
    const std::string lang = dir.substr(dir.find_last_of("\\/") + 1);
    std::filesystem::path localised = platform::paths::resource("bitmaps\\" + lang + "\\" + file);
    std::error_code ec;
    // With ec, a failed check does not throw but counts as absent, so the shared bitmap is used.
    if (std::filesystem::exists(localised, ec)) return localised;
    return platform::paths::resource("bitmaps\\" + file);
}

}  // namespace corvane::lang

// The image folder of the chosen language: "skin\cn" or "skin\en" below the
// resource folder. Every image path of the client is this folder followed by
// a name such as "\login\sure.png". Start-up sets it once, after the language
// is chosen; until then it is the Chinese folder.
//
// Program bitmaps (the pictures a Windows program would carry as numbered
// resources: the wait box's frames, the combo box's arrow) are files
// "bitmaps/<number>.png" below the resource folder, one set for both
// languages unless "bitmaps/<lang>/<number>.png" exists.
//
// Every function may be called from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::lang {

inline constexpr std::string_view kChineseSkinDir = "skin\\cn";
inline constexpr std::string_view kEnglishSkinDir = "skin\\en";

// The folder for a [Lan] type: "skin\en" for 1, else "skin\cn".
std::string SkinDirFor(int lan_type);

// The chosen folder (`g_skinDir`).
std::string SkinDir();
void SetSkinDir(std::string_view skin_dir);

// The file of `name` ("\login\sure.png" or "login\sure.png") in the chosen
// folder.
std::filesystem::path SkinImagePath(std::string_view name);

// The file of program bitmap `id` for the chosen folder's language.
std::filesystem::path ProgramBitmapPath(int id);

}  // namespace corvane::lang

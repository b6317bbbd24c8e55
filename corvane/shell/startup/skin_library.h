// The outside skin library: a library of that role beside the program (never
// from a search path) whose `LoadSkin` receives the path of the theme file
// once the main window is set up. Nothing happens when the library or the
// function is missing. It is not the project's own skin engine.
#pragma once

#include <filesystem>
#include <string>

namespace corvane::shell {

inline constexpr const char* kSkinLibraryName = "Skin.so";
inline constexpr const char* kSkinFunctionName = "LoadSkin";
// The fixed theme file, under "skins/" in the program's folder.
inline constexpr const char* kThemeFileName = "corvane.skn";

class SkinLibrary {
public:
    // Loads `folder`/Skin.so when it is there; the handle is kept until
    // destruction.
    explicit SkinLibrary(const std::filesystem::path& folder);
    ~SkinLibrary();
    SkinLibrary(const SkinLibrary&) = delete;
    SkinLibrary& operator=(const SkinLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }

    // Calls LoadSkin(theme) when the library exports it; true when it was
    // called (its result is not used).
    bool Apply(const std::string& theme) const;

    // The program's own folder (where the program file is).
    static std::filesystem::path ProgramFolder();
    // <program folder>/skins/corvane.skn
    static std::filesystem::path ThemePath();

private:
    void* handle_ = nullptr;
};

}  // namespace corvane::shell

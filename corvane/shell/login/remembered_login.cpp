/*
 * Reads and writes the remembered login in user.xin. Loading takes the counter first and lets it
 * decide which sections are read; saving writes the counter, user and password in one update of
 * the document. A missing document loads as a default login with counter 0.
 */
#include "corvane/shell/login/remembered_login.h"

#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/protect.h"

namespace corvane::shell {

namespace {

// Only section [1] is ever written; a larger counter from a damaged file is
// not followed through thousands of sections.
constexpr int32_t kMaxRememberedSections = 16;

platform::ini::IniFile UserFile() {
    return platform::ini::IniFile(platform::paths::from_windows(".\\user.xin"));
}

std::string Cut(std::string value) {
    if (value.size() > kRememberedValueChars) value.resize(kRememberedValueChars);
    return value;
}

}  // namespace

RememberedLogin LoadRememberedLogin() {
    const std::optional<platform::ini::IniDocument> doc = UserFile().load();
    RememberedLogin login;
    if (!doc) return login;
    const auto get = [&](const std::string& section, const char* key) {
        return doc->get(section, key).value_or(std::string());
    };
    login.counter = platform::ini::parse_profile_int(get("Info", "COUNTER"));
    if (login.counter == 0) {
        login.user = Cut(get("1", "User"));
        return login;
    }
    // A counter of 40 reads sections 1 to 16, and a negative one reads none; login.counter keeps
    // the value from the file.
    for (int32_t section = 1; section <= std::min(login.counter, kMaxRememberedSections);
         ++section) {
        const std::string name = std::to_string(section);
        login.user = Cut(get(name, "User"));
        // Protected values are longer than the plain read limit: read whole.
        login.password = Cut(platform::protect::unprotect_base64(get(name, "Pwd")));
    }
    return login;
}

bool SaveLogin(bool remember, const std::string& user, const std::string& password) {
    std::optional<std::string> sealed;
    // Stays empty when not remembered, and the update then takes the password branch that removes
    // the key.
    if (remember) sealed = platform::protect::protect_base64(password);
    return UserFile().update([&](platform::ini::IniDocument& doc) {
        doc.set("Info", "COUNTER", remember ? "1" : "0");
        doc.set("1", "User", user);
        if (sealed) {
            doc.set("1", "Pwd", *sealed);
        } else {
            // Removing the key matters: a password from an earlier remembered save would otherwise
            // stay in the file.
            doc.remove_key("1", "Pwd");
        }
        return true;
    }) == platform::ini::IniResult::kOk;
}

}  // namespace corvane::shell

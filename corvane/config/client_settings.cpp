/*
 * Merges the settings from their sources into one ClientSettings and keeps the result for the
 * whole process. The table kKeys ties each Section.Key to a function that stores its value, and
 * the file, the environment and the command line all go through it, so a new setting needs a field
 * and a table row. load_settings runs the full start-up path: take the options out, read, put in
 * force. Without it, the first call of settings() reads the sources without command-line
 * overrides.
 */
#include "corvane/config/client_settings.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <mutex>

#include "platform/base/ini.h"
#include "platform/base/paths.h"

namespace corvane::config {

namespace {

// The login dialog reads [PlatForm1] into buffers of 100 bytes.
constexpr size_t kServerListValueMaxBytes = 99;

std::string upper(std::string_view s) {
    std::string out(s);
    // toupper is undefined for negative values, so a char above 127 must pass through unsigned
    // char first.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && upper(a) == upper(b);
}

// Accepts a whole decimal number from 1 to 4294967295. Empty text, "0", "-5", "5000ms" and a
// larger number all return false and leave `out` alone, so the time-out set by an earlier source
// stays.
bool parse_ms(std::string_view text, uint32_t& out) {
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0) return false;
    out = value;
    return true;
}

struct Key {
    std::string_view section;
    std::string_view name;
    // Sets the value; false when it is unusable.
    bool (*apply)(ClientSettings&, std::string_view);
};

// The field is a template argument, so each text setting gets a plain function that fits
// Key::apply. An empty value is accepted and clears what an earlier source set.
template <std::string ClientSettings::*Field>
bool set_text(ClientSettings& s, std::string_view v) {
    s.*Field = std::string(v.substr(0, kMaxSettingBytes));
    return true;
}

// Every key of the file, the environment and the command line.
constexpr Key kKeys[] = {
    {"Servers", "AccountName", &set_text<&ClientSettings::account_name>},
    {"Servers", "AccountUrl", &set_text<&ClientSettings::account_url>},
    {"Servers", "PushUrl", &set_text<&ClientSettings::push_url>},
    {"Servers", "CloudUrl", &set_text<&ClientSettings::cloud_url>},
    {"Servers", "Rendezvous", &set_text<&ClientSettings::rendezvous>},
    {"Lan", "Broadcast", &set_text<&ClientSettings::lan_broadcast>},
    {"Accounts", "DemoUser", &set_text<&ClientSettings::demo_user>},
    {"Accounts", "DemoPassword", &set_text<&ClientSettings::demo_password>},
    {"Accounts", "DeviceUser", &set_text<&ClientSettings::device_user>},
    {"Accounts", "DevicePassword", &set_text<&ClientSettings::device_password>},
    {"Accounts", "CloudToken", &set_text<&ClientSettings::cloud_token>},
    {"Http", "ConnectTimeoutMs",
     [](ClientSettings& s, std::string_view v) { return parse_ms(v, s.http.connect_timeout_ms); }},
    {"Http", "TimeoutMs",
     [](ClientSettings& s, std::string_view v) { return parse_ms(v, s.http.timeout_ms); }},
    {"Http", "CaFile",
     [](ClientSettings& s, std::string_view v) {
         s.http.ca_file = std::string(v.substr(0, kMaxSettingBytes));
         return true;
     }},
    {"Text", "CodePage",
     [](ClientSettings& s, std::string_view v) {
         // Unlike the other texts, an empty code page is refused, so the earlier value stays in
         // force.
         if (v.empty()) return false;
         s.code_page = std::string(v.substr(0, kMaxSettingBytes));
         return true;
     }},
};

// The first source that names a file wins: the command line, then the environment, then the config
// folder. An empty environment variable counts as unset, and an empty result means that no file is
// read.
std::filesystem::path settings_file(const SettingsOverrides& overrides) {
    if (overrides.file) return *overrides.file;
    if (const char* env = std::getenv("CORVANE_SETTINGS_FILE"); env && *env) return env;
    const std::filesystem::path dir = platform::paths::config_dir();
    return dir.empty() ? std::filesystem::path() : dir / kSettingsFileName;
}

// Guards g_settings, which stays empty until set_settings or the first settings() call fills it.
std::mutex g_mutex;
std::optional<ClientSettings> g_settings;

}  // namespace

ClientSettings ClientSettings::defaults() {
    ClientSettings s;
    // The hosts are deployment values: the reserved .invalid names never
    // reach anybody until a deployment sets its own.
    s.push_url = "http://push.corvane.invalid/controlServlet";
    s.cloud_url = "https://cloud.corvane.invalid/rest.php?";
    s.demo_user = "demo@corvane.invalid";
    s.demo_password = "mork5816";
    s.device_user = "admin";
    s.device_password = "plenk";
    s.cloud_token = "Y29ydmFuZSBkZWZhdWx0IGNsb3VkIGFjY2VzcyB0b2tlbiwgYSBzZXR0aW5n";
    s.code_page = "GBK";
    return s;
}

bool apply_setting(ClientSettings& settings, std::string_view section_key, std::string_view value) {
    // Splits at the first dot: "Http.TimeoutMs" gives section "Http" and name "TimeoutMs". Text
    // without a dot matches nothing.
    const size_t dot = section_key.find('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view section = section_key.substr(0, dot);
    const std::string_view name = section_key.substr(dot + 1);
    for (const Key& key : kKeys) {
        if (equal_nocase(key.section, section) && equal_nocase(key.name, name))
            return key.apply(settings, value);
    }
    return false;
}

// Sorts the arguments into overrides and `rest`, keeping the order of what is left. With several
// malformed options, `*error` holds the message for the last one. The section and key names are
// not checked here, but when apply_setting runs.
SettingsOverrides take_settings_options(std::vector<std::string>& args, std::string* error) {
    SettingsOverrides out;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool is_setting = a == "--setting";
        const bool is_file = a == "--settings-file";
        if (!is_setting && !is_file) {
            rest.push_back(a);
            continue;
        }
        // The option is the last argument, so there is no value to consume.
        if (i + 1 >= args.size()) {
            if (error) *error = a + " needs a value";
            rest.push_back(a);
            continue;
        }
        const std::string& value = args[++i];
        if (is_file) {
            out.file = value;
            continue;
        }
        const size_t eq = value.find('=');
        if (eq == std::string::npos || value.find('.') > eq) {
            // The value is not echoed: it may be a password.
            if (error) *error = "--setting wants Section.Key=value";
            rest.push_back(a);
            rest.push_back(value);
            continue;
        }
        // Splits at the first '=', so the value may itself contain '=', as a URL query does.
        out.values.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    }
    // Replaced after the loop, because `a` and `value` refer into `args` while it runs.
    args = std::move(rest);
    return out;
}

ClientSettings read_settings(const SettingsOverrides& overrides) {
    ClientSettings s = ClientSettings::defaults();
    const std::filesystem::path path = settings_file(overrides);
    std::optional<platform::ini::IniDocument> file;
    if (!path.empty()) file = platform::ini::IniFile(path).load();
    // Order gives precedence: for each key the file's value is applied before the environment's,
    // and the overrides come after the loop. A value that apply refuses changes nothing, so a bad
    // TimeoutMs in the environment leaves the file's value standing.
    for (const Key& key : kKeys) {
        if (file) {
            if (auto v = file->get(key.section, key.name)) key.apply(s, *v);
        }
        const std::string env = "CORVANE_" + upper(key.section) + "_" + upper(key.name);
        if (const char* v = std::getenv(env.c_str())) key.apply(s, v);
    }
    // A repeated key is applied in command-line order, so its last usable value wins; an unknown
    // key is ignored.
    for (const auto& [section_key, value] : overrides.values)
        apply_setting(s, section_key, value);
    return s;
}

std::vector<std::string> load_settings(std::vector<std::string> args, std::string* error) {
    const SettingsOverrides overrides = take_settings_options(args, error);
    set_settings(read_settings(overrides));
    return args;
}

ClientSettings settings() {
    std::lock_guard lock(g_mutex);
    // Reads the sources with g_mutex held, so that threads arriving together load them once.
    // read_settings must therefore not call settings(), since the mutex is not recursive.
    if (!g_settings) g_settings = read_settings();
    return *g_settings;
}

void set_settings(const ClientSettings& settings) {
    std::lock_guard lock(g_mutex);
    g_settings = settings;
}

// Name and address come from the same source: once AccountUrl is set, user.xin is not consulted,
// and a missing name is replaced by the address. Both are empty when there is no data folder.
AccountServer account_server() {
    const ClientSettings s = settings();
    AccountServer server;
    if (!s.account_url.empty()) {
        server.name = s.account_name.empty() ? s.account_url : s.account_name;
        server.url = s.account_url;
        return server;
    }
    const std::filesystem::path dir = platform::paths::data_dir();
    if (dir.empty()) return server;
    const platform::ini::IniFile user_xin(dir / "user.xin");
    server.name = user_xin.get_string("PlatForm1", "name").substr(0, kServerListValueMaxBytes);
    server.url = user_xin.get_string("PlatForm1", "ipaddr").substr(0, kServerListValueMaxBytes);
    return server;
}

}  // namespace corvane::config

/*
 * Turns the devices a LAN search finds into an XML device list and stores it as a file. The search
 * fills a vector of records, the client settings supply the fallback login, and the formatter
 * combines both with the login kept for each serial number. The text is built in UTF-8 and
 * converted to the current code page only when it is written.
 */
#include "corvane/devices/local_device_list.h"

#include <atomic>
#include <string>

#include "corvane/account/sppacket.h"
#include "corvane/config/client_settings.h"
#include "corvane/devices/device_list_loader.h"
#include "corvane/lan/lan_search.h"
#include "corvane/net/code_page.h"
#include "corvane/net/reply_file.h"
#include "platform/base/paths.h"
#include "platform/base/protect.h"

namespace corvane::devices {

namespace {

// A fixed-size field of a search record as text (never past its end).
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    // A field filled to its last byte has no terminator, so the size bounds the scan as well.
    size_t n = 0;
    while (n < N && field[n] != '\0')
        ++n;
    return net::code_page_to_utf8(std::string_view(field, n), net::current_code_page());
}

void Attribute(std::string& out, const char* name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    // Only the value is escaped; `name` goes out as it stands and must be a valid attribute name.
    out += account::xml_escape(value);
    out += '"';
}

}  // namespace

std::string FormatLocalDeviceList(const std::vector<CtpSearchRecord>& found,
                                  std::string_view account_user, const account::LoginFile& logins,
                                  const LocalListDefaults& defaults) {
    std::string out =
        "<?xml version='1.0' encoding=\"gb2312\"?><SPPacket><Msg Type=\"PostRemoteInfoResp\"/>";
    // RemoteID counts from 1 in the order of `found`, so a device's number can change from one
    // search to the next.
    int position = 0;
    for (const CtpSearchRecord& d : found) {
        ++position;
        const std::string sn = FieldText(d.serial);
        account::DeviceLogin login = logins.ReadDeviceLogin(account_user, sn);
        // User and password fall back separately: a login with a user but no password keeps its
        // user and takes the default password.
        if (login.user.empty()) login.user = defaults.user;
        if (login.password.empty()) login.password = defaults.password;
        // A password that cannot be protected is not written at all.
        const std::string sealed = platform::protect::protect_hex(login.password).value_or("");
        out += "<Remote";
        Attribute(out, "RRID", "100");
        Attribute(out, "RCID", "101");
        Attribute(out, "RemoteID", std::to_string(position));
        Attribute(out, "RemoteType", "6");
        Attribute(out, "ViewUser", login.user);
        Attribute(out, "ViewUserPwd", sealed);
        Attribute(out, "TCPPort", std::to_string(d.ctp_port));
        Attribute(out, "UDPPort", std::to_string(d.external_port));
        Attribute(out, "RemoteName", FieldText(d.name));
        Attribute(out, "DomainInfo", FieldText(d.address));
        Attribute(out, "Domainname", FieldText(d.ddns_domain));
        Attribute(out, "MAC", FieldText(d.mac));
        Attribute(out, "SN", sn);
        Attribute(out, "StreamIP", "0");
        Attribute(out, "ChannelNum", "1");
        Attribute(out, "ChannelName1", "1通道");
        out += " />";
    }
    // With nothing found the text is still a complete document, just without Remote elements.
    out += "</SPPacket>";
    return out;
}

bool WriteListFile(const std::filesystem::path& file, std::string_view utf8_text) {
    if (file.empty()) return false;
    // The formatter's header names gb2312, but the bytes written follow the current code page.
    return net::write_reply_file(file, net::utf8_to_code_page(utf8_text, net::current_code_page()));
}

bool WriteLocalDeviceList(std::string_view serial, std::string_view account_user,
                          const std::filesystem::path& file, const std::atomic<bool>* cancel) {
    std::vector<CtpSearchRecord> found;
    lan::LanSearchOptions options;
    options.cancel = cancel;
    lan::LanSearchDevices(serial, &found, options);
    // Checked once the search has returned and before anything is written, so a cancelled search
    // leaves the earlier file as it was.
    if (cancel && cancel->load()) return false;
    const config::ClientSettings settings = config::settings();
    LocalListDefaults defaults;
    // An empty user in the settings keeps the built-in default, while the password is taken over
    // even when empty.
    if (!settings.device_user.empty()) defaults.user = settings.device_user;
    defaults.password = settings.device_password;
    const std::string text =
        FormatLocalDeviceList(found, account_user, account::LoginFile(), defaults);
    return WriteListFile(file.empty() ? platform::paths::from_windows(kLocalListFile) : file, text);
}

}  // namespace corvane::devices

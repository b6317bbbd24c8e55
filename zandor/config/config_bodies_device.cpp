// Requests of the device commands: users, files, presets and cruise routes,
// the RS-485 relay, reboot, alarm output and snapshot.
#include "zandor/config/config_bodies.h"
#include "zandor/config/config_values.h"
#include "common/devtext/ctp_codes.h"
#include "zandor/common_names.h"

namespace zandor {

namespace {

// Writes each byte as two uppercase digits and a space, the last one included: FF and 01 give "FF
// 01 ". A count of zero gives an empty string.
std::string hex_list(const uint8_t* bytes, int32_t count) {
    std::string out;
    for (int32_t i = 0; i < count; ++i)
        out += Format("%02X ", bytes[i]);
    return out;
}

// Shared by preset and cruise names, which differ only in the command word. The number becomes
// part of the option itself: number 3 with the name Gate gives "-name3 Gate". A null name that
// passes the check goes out as empty text.
int32_t set_name(const char* command, int32_t channel, int32_t number, const char* name,
                 ConfigRequest* out) {
    if (!SafeText(name, ValueForm::kBody)) return kCtpInvalidParameter;
    *out = ConfigRequest::body(
        command, Format("-chn %d\r\n-name%d %s\r\n\r\n", channel, number, name ? name : ""));
    return kCtpOk;
}

}  // namespace

ConfigRequest BuildReboot() {
    return ConfigRequest::line("restart -obj app");
}

ConfigRequest BuildSignalOut(int32_t output) {
    return ConfigRequest::body("signalao", Format("-chn %d\r\n\r\n", output));
}

ConfigRequest BuildSnapshot(int32_t channel) {
    // The stream is fixed at 0; callers choose only the channel.
    return ConfigRequest::body("snapshot", Format("-chn %d\r\n-strm %d\r\n\r\n", channel, 0));
}

ConfigRequest BuildListUsers() {
    return ConfigRequest::body("cfgusr", kListBody);
}

// User bob with password pw and rights 3 gives "-add bob:pw:3". The user is required, while a null
// password that passes the check leaves its field empty. The rights value is sent as given.
int32_t BuildAddUser(const char* user, const char* password, int32_t rights, ConfigRequest* out) {
    // "-add user:password:rights": a ":" in either text would shift the fields.
    if (!user || !SafeText(user, ValueForm::kBody, ':') ||
        !SafeText(password, ValueForm::kBody, ':')) {
        return kCtpInvalidParameter;
    }
    *out = ConfigRequest::body(
        "cfgusr", Format("-add %s:%s:%d\r\n\r\n", user, password ? password : "", rights));
    return kCtpOk;
}

int32_t BuildDelUser(const char* user, ConfigRequest* out) {
    if (!user || !SafeText(user, ValueForm::kBody)) return kCtpInvalidParameter;
    *out = ConfigRequest::body("cfgusr", Format("-del %s\r\n\r\n", user));
    return kCtpOk;
}

ConfigRequest BuildListFiles(const CtpFileQuery& q) {
    std::string body;
    // The time range needs both ends: if either is 0, neither bound is sent.
    if (q.from != 0 && q.to != 0) body += Format("-from %d\r\n -to %d\r\n", q.from, q.to);
    // The field acts as a switch: a value such as 4 still goes out as 1.
    if (q.flags != 0) body += "-flags 1\r\n";
    // Channel 0 means no channel option, so it cannot be used to ask for channel 0 alone.
    if (q.channel != 0) body += Format("-chn %d\r\n", q.channel);
    // The closing blank line belongs to the options; a query with none of them sends "ls" with an
    // empty body.
    if (!body.empty()) body += "\r\n";
    return ConfigRequest::body("ls", std::move(body));
}

ConfigRequest BuildGetPresets(int32_t channel) {
    return ConfigRequest::body("cfgposname", Format("-chn %d\r\n-list\r\n\r\n", channel));
}

ConfigRequest BuildGetCruiseTracks(int32_t channel) {
    return ConfigRequest::body("cfgroutename", Format(" -chn %d\r\n-list\r\n\r\n", channel));
}

int32_t BuildSetPresetName(int32_t channel, int32_t number, const char* name, ConfigRequest* out) {
    return set_name("cfgposname", channel, number, name, out);
}

int32_t BuildSetCruiseName(int32_t channel, int32_t number, const char* name, ConfigRequest* out) {
    return set_name("cfgroutename", channel, number, name, out);
}

int32_t BuildRelay485(const uint8_t* bytes, int32_t count, ConfigRequest* out) {
    // A null pointer is accepted when the count is 0; the request then carries "-hexstr " with no
    // bytes after it.
    if (count < 0 || (count > 0 && !bytes)) return kCtpInvalidParameter;
    *out = ConfigRequest::body("relay485", "-hexstr " + hex_list(bytes, count) + "\r\n\r\n");
    return kCtpOk;
}

int32_t BuildRelay485Values(const uint16_t* values, int32_t count, ConfigRequest* out) {
    if (count < 0 || (count > 0 && !values)) return kCtpInvalidParameter;
    std::string body = "-hexstr ";
    // Two digits are the minimum width, not a limit: 0x05 gives "05 " and 0x1FF gives "1FF ". That
    // is why the byte helper is not used for these 16-bit values.
    for (int32_t i = 0; i < count; ++i)
        body += Format("%02X ", values[i]);
    *out = ConfigRequest::body("relay485", body + "\r\n\r\n");
    return kCtpOk;
}

int32_t BuildSerialRelay(const CtpSerialSettings& s, const uint8_t* bytes, int32_t count,
                         ConfigRequest* out) {
    // Only the byte list is checked; the serial settings are plain numbers and go out ahead of the
    // bytes in the same body.
    if (count < 0 || (count > 0 && !bytes)) return kCtpInvalidParameter;
    *out = ConfigRequest::body(
        "cfg485", Format("-bps %d\r\n-databit %d\r\n-stopbit %d\r\n-parity %d\r\n", s.baud_rate,
                         s.data_bits, s.stop_bits, s.parity) +
                      "-hexstr " + hex_list(bytes, count) + "\r\n\r\n");
    return kCtpOk;
}

int32_t BuildFileSession(const char* path, ConfigRequest* out) {
    // Null is refused here because the path is handed to "%s" below.
    if (!path || !SafeText(path, ValueForm::kBody)) return kCtpInvalidParameter;
    *out = ConfigRequest::body("filesess", Format("-file %s\r\n\r\n", path));
    return kCtpOk;
}

}  // namespace zandor

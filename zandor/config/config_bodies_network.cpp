// Requests of the network, time, recording and identity settings.
#include <cstdlib>
#include <cstring>

#include "zandor/config/config_bodies.h"
#include "zandor/config/config_values.h"
#include "zandor/config/schedule_text.h"
#include "common/devtext/ctp_codes.h"
#include "zandor/common_names.h"

namespace zandor {

namespace {

// The four numbers of a dotted address; false unless the text is exactly
// four decimal numbers of 0 to 255.
bool dotted_quad(std::string_view text, int parts[4]) {
    // Position of the next unread character; it is shared by all four rounds and must reach the
    // end of the text.
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != '.') return false;
            ++at;
        }
        int value = 0;
        size_t digits = 0;
        // At most three digits are taken, so the value stays at or below 999 and cannot overflow.
        // A fourth digit is left unread and fails the next test: "1921.0.0.1" stops after 192 and
        // finds a 1 where the dot should be. Leading zeros are read as decimal, so "010" is 10.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
            value = value * 10 + (text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || value > 255) return false;
        parts[i] = value;
    }
    // Anything after the fourth number, even a space, makes the address invalid.
    return at == text.size();
}

// A fixed address of a device: last number 1 to 254; the first not 0, 127
// or 214 to 239 (the devices refuse from 214 on, not only the multicast
// range).
bool usable_device_address(const char (&field)[16]) {
    std::string_view text;
    int parts[4];
    if (!FieldText(field, &text) || !dotted_quad(text, parts)) return false;
    if (parts[3] < 1 || parts[3] > 254) return false;
    return parts[0] != 0 && parts[0] != 127 && !(parts[0] >= 214 && parts[0] <= 239);
}

// Both ends are included.
bool in_range(int32_t v, int32_t low, int32_t high) {
    return v >= low && v <= high;
}

}  // namespace

// Builds one command line in up to three parts: the switches and port, which are sent in every
// case, then the fixed address settings without DHCP, then the two name servers without automatic
// DNS. The line is built locally, so `*out` is untouched when a check fails.
int32_t BuildSetNicInfo(const CtpNicInfo& nic, ConfigRequest* out) {
    std::string line =
        Format("cfgipmac -dhcpen %d -autodns %d -portctp %d", nic.dhcp, nic.auto_dns, nic.ctp_port);
    if (!nic.dhcp) {
        // Automatic DNS is accepted only together with DHCP. The hardware address is checked for
        // the quoted form because it is sent inside quotes; the netmask and gateway stand bare on
        // the line.
        if (nic.auto_dns || !usable_device_address(nic.address) ||
            !SafeField(nic.netmask, ValueForm::kLineUnquoted) ||
            !SafeField(nic.gateway, ValueForm::kLineUnquoted) ||
            !SafeField(nic.mac, ValueForm::kLineQuoted)) {
            return kCtpInvalidParameter;
        }
        line += Format(" -svrip %s -netmask %s -gateway %s -mac \"%s\"", nic.address, nic.netmask,
                       nic.gateway, nic.mac);
    }
    // This does not depend on the address mode: with DHCP on and automatic DNS off, the two
    // servers are still sent.
    if (!nic.auto_dns) {
        if (!SafeField(nic.first_dns, ValueForm::kLineUnquoted) ||
            !SafeField(nic.second_dns, ValueForm::kLineUnquoted)) {
            return kCtpInvalidParameter;
        }
        line += Format(" -mdns %s -sdns %s", nic.first_dns, nic.second_dns);
    }
    *out = ConfigRequest::line(std::move(line));
    return kCtpOk;
}

bool WirelessUsesNewForm(const CtpDeviceInfo& device) {
    // Five characters and the terminator fill the six bytes, so a version of exactly "2.2.7"
    // compares equal and counts as new. The comparison goes byte by byte, not number by number:
    // "2.3.0" ranks above it and "2.2.6" below.
    static constexpr char kFirstNewVersion[6] = "2.2.7";
    return device.device_type > 10 ||
           std::memcmp(device.software_version, kFirstNewVersion, sizeof kFirstNewVersion) >= 0;
}

int32_t BuildSetWirelessNic(const CtpWirelessNicInfo& w, bool new_form, ConfigRequest* out) {
    // Switching off sends the flag alone, so the other fields are neither checked nor sent and may
    // hold leftovers.
    if (!w.enable) {
        *out = ConfigRequest::body("cfgwnic", "-enable 0\r\n\r\n");
        return kCtpOk;
    }
    std::string body;
    if (new_form) {
        if (!SafeField(w.authmode, ValueForm::kBody) ||
            !SafeField(w.encryptype, ValueForm::kBody) || !SafeField(w.key, ValueForm::kBody)) {
            return kCtpInvalidParameter;
        }
        body = Format("-authmode %s\r\n-encryptype %s\r\n-key %s\r\n", w.authmode, w.encryptype,
                      w.key);
    } else {
        if (!SafeField(w.key, ValueForm::kBody)) return kCtpInvalidParameter;
        // In the old form the first four bytes of `authmode` hold an integer flag instead of text,
        // so the field gets no text check here. memcpy reads it without assuming alignment.
        int32_t wep_enabled;
        std::memcpy(&wep_enabled, w.authmode, sizeof wep_enabled);
        body = Format("-wepen %d\r\n-wepkey %s\r\n", wep_enabled, w.key);
    }
    // The network name and hardware address are needed in both forms and both address modes, so
    // they are checked once here. The security options are already in the body and stay ahead of
    // these.
    if (!SafeField(w.ssid, ValueForm::kBody) || !SafeField(w.mac, ValueForm::kBody)) {
        return kCtpInvalidParameter;
    }
    if (w.dhcpen) {
        body += Format("-enable 1\r\n-ssid %s\r\n-dhcpen 1\r\n-mac %s\r\n\r\n", w.ssid, w.mac);
    } else {
        // The address texts are checked only when they are sent; with DHCP on, their content
        // cannot make the request fail.
        if (!SafeField(w.svrip, ValueForm::kBody) || !SafeField(w.netmask, ValueForm::kBody) ||
            !SafeField(w.gateway, ValueForm::kBody)) {
            return kCtpInvalidParameter;
        }
        body += Format(
            "-enable 1\r\n-ssid %s\r\n-dhcpen 0\r\n-mac %s\r\n-svrip %s\r\n-netmask "
            "%s\r\n-gateway %s\r\n\r\n",
            w.ssid, w.mac, w.svrip, w.netmask, w.gateway);
    }
    *out = ConfigRequest::body("cfgwnic", std::move(body));
    return kCtpOk;
}

int32_t BuildSetPppoe(const CtpPppoe& p, ConfigRequest* out) {
    // When disabled, the name and password are skipped unchecked.
    if (!p.enabled) {
        *out = ConfigRequest::body("cfgpppoe", "-poeen 0\r\n\r\n");
        return kCtpOk;
    }
    if (!SafeField(p.user, ValueForm::kBody) || !SafeField(p.password, ValueForm::kBody)) {
        return kCtpInvalidParameter;
    }
    *out = ConfigRequest::body(
        "cfgpppoe", Format("-poeen 1\r\n-poename %s\r\n-poepsw %s\r\n\r\n", p.user, p.password));
    return kCtpOk;
}

int32_t BuildSetDdns(const CtpDdns& d, ConfigRequest* out) {
    // The provider number doubles as the switch: zero and negative values all go out as "-ddnssp
    // 0", without the account texts.
    if (d.provider <= 0) {
        *out = ConfigRequest::body("cfgddns", "-ddnssp 0\r\n\r\n");
        return kCtpOk;
    }
    if (!SafeField(d.server, ValueForm::kBody) || !SafeField(d.user, ValueForm::kBody) ||
        !SafeField(d.password, ValueForm::kBody) || !SafeField(d.domain, ValueForm::kBody)) {
        return kCtpInvalidParameter;
    }
    *out = ConfigRequest::body(
        "cfgddns", Format("-ddnssp %d\r\n-ddnsip %s\r\n-ddnsusr %s\r\n-ddnspsw %s\r\n-ddnsport "
                          "%d\r\n-ddn %s\r\n\r\n",
                          d.provider, d.server, d.user, d.password, d.port, d.domain));
    return kCtpOk;
}

int32_t BuildSetSmtp(const CtpSmtp& s, ConfigRequest* out) {
    if (!s.enabled) {
        *out = ConfigRequest::body("cfgsmtp", "-smtpen 0 \r\n\r\n");
        return kCtpOk;
    }
    // All five texts must pass before anything is formatted; the port is a number and is sent as
    // given.
    if (!SafeField(s.server, ValueForm::kBody) || !SafeField(s.sender, ValueForm::kBody) ||
        !SafeField(s.receiver, ValueForm::kBody) || !SafeField(s.user, ValueForm::kBody) ||
        !SafeField(s.password, ValueForm::kBody)) {
        return kCtpInvalidParameter;
    }
    *out = ConfigRequest::body(
        "cfgsmtp", Format("-smtpen 1\r\n-smtpip %s\r\n-smtpport %d\r\n-smtpfr %s\r\n-smtpto "
                          "%s\r\n-smtpuser %s\r\n-smtppsw %s\r\n\r\n",
                          s.server, s.port, s.sender, s.receiver, s.user, s.password));
    return kCtpOk;
}

// The calendar fields count like the C library's `tm`: years from 1900 and months from 0. The year
// limits 100 to 199 therefore leave two digits after subtracting 100. For 15 March 2024, 09:05:07,
// year 124 and month 2 give "240315090507". A leap second of 60 is allowed and still fits two
// digits.
int32_t BuildSetTime(const CtpTime& t, ConfigRequest* out) {
    const CtpCalendarTime& c = t.time;
    // The device reads exactly twelve digits.
    if (!in_range(c.year, 100, 199) || !in_range(c.month, 0, 11) || !in_range(c.day, 1, 31) ||
        !in_range(c.hour, 0, 23) || !in_range(c.minute, 0, 59) || !in_range(c.second, 0, 60)) {
        return kCtpInvalidParameter;
    }
    if (!SafeField(t.location, ValueForm::kBody) || !SafeField(t.ntp_server, ValueForm::kBody) ||
        !SafeField(t.time_zone, ValueForm::kBody)) {
        return kCtpInvalidParameter;
    }
    *out = ConfigRequest::body(
        "timecfg", Format("-location %s\r\n-ntpen %d\r\n-ntpserver %s\r\n-tz %s\r\n-time "
                          "%02d%02d%02d%02d%02d%02d\r\n\r\n",
                          t.location, t.ntp_enabled, t.ntp_server, t.time_zone, c.year - 100,
                          c.month + 1, c.day, c.hour, c.minute, c.second));
    return kCtpOk;
}

int32_t BuildSetRecordSetting(const CtpRecordSetting& s, ConfigRequest* out) {
    // No groups with a null pointer is valid and sends just the general settings.
    if (s.group_count < 0 || (s.group_count > 0 && !s.groups)) return kCtpInvalidParameter;
    std::string body = Format("-sizelmt %d\r\n-timelmt %d\r\n-vstrm %d\r\n-alrmtrgrec %d\r\n",
                              s.size_limit, s.time_limit, s.video_stream, s.alarm_record);
    for (int32_t g = 0; g < s.group_count; ++g) {
        const CtpRecordGroup& group = s.groups[g];
        // The plan count and pointer are checked before the inner loop reads through them. A bad
        // group refuses the whole request, including groups already formatted, since those exist
        // only in the local body.
        if (!SafeField(group.name, ValueForm::kBody) || group.plan_count < 0 ||
            (group.plan_count > 0 && !group.plans)) {
            return kCtpInvalidParameter;
        }
        body += Format("-schedule %s\r\n", group.name);
        for (int32_t p = 0; p < group.plan_count; ++p) {
            // The limit is tested before the formatter is given the plan.
            if (group.plans[p].range_count > kScheduleMaxRanges) return kCtpInvalidParameter;
            body += Format("-ts%d ", p) + FormatScheduleText(group.plans[p]) + "\r\n";
        }
        // The channel mask closes each group, after its plan lines, in hexadecimal: channels at
        // bits 0 and 2 give "0x5".
        body += Format("-recchn 0x%X\r\n", group.channel_mask);
    }
    // The blank line comes once, after the last group, not after each one.
    body += "\r\n";
    *out = ConfigRequest::body("cfgrec", std::move(body));
    return kCtpOk;
}

int32_t BuildSetServerName(const char* name, ConfigRequest* out) {
    // The name is placed between quotes on a command line, hence the quoted form of the check.
    // Null is refused, unlike a null preset name, which can go out as empty text.
    if (!name || !SafeText(name, ValueForm::kLineQuoted)) return kCtpInvalidParameter;
    *out = ConfigRequest::line(Format("cfgsvr -svrname \"%s\"", name));
    return kCtpOk;
}

}  // namespace zandor

// The exported gets of the configuration command set.
#include <cstring>
#include <iterator>
#include <vector>

#include "zandor/config/config_api.h"
#include "zandor/config/config_bodies.h"
#include "zandor/config/config_keys.h"
#include "zandor/config/config_parse.h"
#include "zandor/config/config_run.h"
#include "common/devtext/ctp_args.h"
#include "common/devtext/ctp_codes.h"
#include "common/devtext/ctp_copy.h"
#include "zandor/common_names.h"

using namespace zandor;

namespace {

// Highest mask colour handed to callers; CTPGetVideoMask lowers larger values to it.
constexpr int32_t kMaxMaskColour = 6;
// Position i holds the key "ts" followed by i. That order ties a key to its element in
// ScheduleValues, and with it to the slot an alarm input schedule lands in.
constexpr const char* kScheduleKeys[kCtpMaxSchedules] = {
    "ts0", "ts1", "ts2",  "ts3",  "ts4",  "ts5",  "ts6",  "ts7",
    "ts8", "ts9", "ts10", "ts11", "ts12", "ts13", "ts14", "ts15"};

// Appends one pointer entry per schedule slot. The entries hold the addresses of the elements of
// values, so values must stay in place until the fill step is done. The table itself may grow and
// move, since nothing points into it.
void add_schedule_keys(std::vector<CtpKeyTable>* table, ScheduleValues& values) {
    for (int32_t i = 0; i < kCtpMaxSchedules; ++i)
        table->push_back(KeyText(kScheduleKeys[i], &values[i]));
}

// Takes the entry count from the array type, so a table can gain a row without a second edit. The
// reply dies on return, so tables passed here must hold no KeyText entries: their pointers would
// dangle. Gets that need such text call RunQuery themselves and keep the reply.
template <size_t N>
int32_t query(CCtpConn& conn, const char* name, const std::string& body, CtpKeyTable (&table)[N],
              uint32_t flags = 0) {
    std::string reply;
    return RunQuery(conn, name, body, table, static_cast<int32_t>(N), flags, &reply);
}

}  // namespace

extern "C" {

ZANDOR_API int32_t CTPGetVChnInfo(CtpConnection* handle, int32_t channel, CtpVChnInfo* info) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (!info) return kCtpInvalidParameter;
    // Comes before the reset below, so a failed check leaves the caller's record as it was, while
    // a failed query leaves a reset one.
    if (int32_t r = RunChecks(*conn, {Check::kConnected})) return r;
    *info = CtpVChnInfo{};
    // Has to follow the reset, which would turn it into 0. The query is given kCtpArgsKeepOld to
    // go with this preset.
    info->sub_resolution = -1;
    CtpKeyTable table[] = {
        KeyChars("cname", info->name),           KeyInt("active", &info->active),
        KeyInt("cif", &info->resolution),        KeyInt("suben", &info->sub_enabled),
        KeyInt("cifsub", &info->sub_resolution), KeyInt("norm", &info->norm),
        KeyInt("chnai", &info->audio_input)};
    return query(*conn, "cfgviattr", ChannelListBody(channel), table, kCtpArgsKeepOld);
}

ZANDOR_API int32_t CTPGetVChnInfo2(CtpConnection* handle, int32_t channel, CtpVChnInfo2* info) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (!info) return kCtpInvalidParameter;
    if (int32_t r = RunChecks(*conn, {Check::kConnected})) return r;
    *info = CtpVChnInfo2{};
    // Set before the query, so it does not tell whether the query worked; only the return code
    // does.
    info->valid = 1;
    CtpKeyTable table[] = {KeyChars("cname", info->name), KeyInt("norm", &info->norm),
                           KeyInt("achn", &info->audio_channel)};
    return query(*conn, "viattr", ChannelListBody(channel), table, kCtpArgsKeepOld);
}

// Neither clears the record nor checks the channel here, unlike the video gets around it. A caller
// that needs known values after a failure has to set them first.
ZANDOR_API int32_t CTPGetAChnInfo(CtpConnection* handle, int32_t channel, CtpAChnInfo* info) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (!info) return kCtpInvalidParameter;
    CtpKeyTable table[] = {KeyInt("smpbit", &info->sample_bits),
                           KeyInt("smprate", &info->sample_rate),
                           KeyInt("encode", &info->encoding)};
    return query(*conn, "cfgaudio", ChannelListBody(channel), table);
}

ZANDOR_API int32_t CTPGetVEncParam(CtpConnection* handle, int32_t channel, CtpVEncParam* p) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (!p) return kCtpInvalidParameter;
    if (int32_t r = CheckChannel(*conn, channel)) return r;
    // The stream member is both input and output. The body has to be built first, because the
    // "sub" key then writes the device's answer into the same member. A caller therefore sets it
    // before each call: 1 asks for stream 1, and an unset member asks for whatever it happens to
    // hold.
    const std::string body = StreamListBody(channel, p->stream);
    CtpKeyTable table[] = {KeyInt("sub", &p->stream),       KeyInt("fmode", &p->frame_mode),
                           KeyInt("bps", &p->bit_rate),     KeyInt("fps", &p->frame_rate),
                           KeyInt("gop", &p->key_interval), KeyInt("quality", &p->quality)};
    return query(*conn, "cfgh264", body, table);
}

// Follows CTPGetVEncParam with another command name and more keys: the encoder, the resolution, a
// resolution mask and the highest frame rate. The two records are separate types, so a key added
// for one is not seen by the other.
ZANDOR_API int32_t CTPGetVEncParam2(CtpConnection* handle, int32_t channel, CtpVEncParam2* p) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (!p) return kCtpInvalidParameter;
    if (int32_t r = CheckChannel(*conn, channel)) return r;
    // Read before the query for the same reason as in CTPGetVEncParam: the reply's "sub" key
    // overwrites the stream number.
    const std::string body = StreamListBody(channel, p->stream);
    CtpKeyTable table[] = {KeyInt("sub", &p->stream),
                           KeyInt("encoder", &p->encoder),
                           KeyInt("res", &p->resolution),
                           KeyInt("fmode", &p->frame_mode),
                           KeyInt("bps", &p->bit_rate),
                           KeyInt("fps", &p->frame_rate),
                           KeyInt("gop", &p->key_interval),
                           KeyInt("quality", &p->quality),
                           KeyInt("res_mask", &p->resolution_mask),
                           KeyInt("max_fps", &p->max_frame_rate)};
    return query(*conn, "veattr", body, table);
}

ZANDOR_API int32_t CTPGetVideoColor(CtpConnection* handle, int32_t channel, CtpVideoColor* c) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (!c) return kCtpInvalidParameter;
    if (int32_t r = CheckChannel(*conn, channel)) return r;
    CtpKeyTable table[] = {KeyInt("lum", &c->brightness), KeyInt("cst", &c->contrast),
                           KeyInt("sat", &c->saturation), KeyInt("hue", &c->hue),
                           KeyInt("aec", &c->exposure),   KeyInt("agc", &c->gain),
                           KeyInt("env", &c->environment)};
    // This command takes its body from ListChannelBody, where the other channel gets use
    // ChannelListBody. The two are not interchangeable.
    return query(*conn, "cfglum", ListChannelBody(channel), table);
}

ZANDOR_API int32_t CTPGetChnOsd(CtpConnection* handle, int32_t channel, CtpChnOsd* o) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (!o) return kCtpInvalidParameter;
    if (int32_t r = CheckChannel(*conn, channel)) return r;
    // The keys are built from parts. The prefixes chi, sti, tmi and cti stand for name, status,
    // time and text; the endings bl, fg and lc for shown, colour and position. Time adds its
    // format and text adds its content, which makes 14 entries.
    CtpKeyTable table[] = {KeyInt("chibl", &o->name_shown),    KeyInt("chifg", &o->name_colour),
                           KeyInt("chilc", &o->name_position), KeyInt("stibl", &o->status_shown),
                           KeyInt("stifg", &o->status_colour), KeyInt("stilc", &o->status_position),
                           KeyInt("tmibl", &o->time_shown),    KeyInt("tmifg", &o->time_colour),
                           KeyInt("tmilc", &o->time_position), KeyInt("tmifm", &o->time_format),
                           KeyInt("ctibl", &o->text_shown),    KeyInt("ctifg", &o->text_colour),
                           KeyInt("ctilc", &o->text_position), KeyChars("ctitx", o->text)};
    return query(*conn, "osdcfg", ChannelListBody(channel), table);
}

ZANDOR_API int32_t CTPGetVideoMask(CtpConnection* handle, int32_t channel, CtpVideoMask* m) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (!m) return kCtpInvalidParameter;
    if (int32_t r = CheckChannel(*conn, channel)) return r;
    CtpKeyTable table[] = {KeyInt("maskbl", &m->enabled), KeyInt("derx", &m->x),
                           KeyInt("dery", &m->y),         KeyInt("derw", &m->width),
                           KeyInt("derh", &m->height),    KeyInt("mcolor", &m->colour)};
    const int32_t r = query(*conn, "cfgoverlay", ChannelListBody(channel), table);
    // A colour of 9 becomes 6, while 6 and anything lower, negatives included, pass unchanged.
    // This runs whatever the query returned, so after a failure it works on what the record held.
    if (m->colour > kMaxMaskColour) m->colour = kMaxMaskColour;
    return r;
}

ZANDOR_API int32_t CTPGetAlarmInChnInfo(CtpConnection* handle, int32_t index,
                                        CtpAlarmInInfo* info) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (!info) return kCtpInvalidParameter;
    if (int32_t r = CheckAlarmInput(*conn, index)) return r;
    // Starts as null pointers, so a key missing from the reply stays null, which the fill step
    // reads as no schedule.
    ScheduleValues values{};
    // A vector, because the schedule keys are added in a loop: 6 entries here and 16 after them
    // give 22.
    std::vector<CtpKeyTable> table = {
        KeyChars("name", info->name),        KeyInt("dealmode", &info->deal_mode),
        KeyInt("ptzmode", &info->ptz_mode),  KeyInt("posline", &info->preset_line),
        KeyInt("chnvi", &info->video_input), KeyInt("tapech", &info->tape_channel)};
    add_schedule_keys(&table, values);
    // Declared at this level because values points into it until FillAlarmInSchedules has run.
    std::string reply;
    const int32_t r = RunQuery(*conn, "cfgalertin", ChannelListBody(index), table.data(),
                               static_cast<int32_t>(table.size()), 0, &reply);
    // After a failed query the schedules and their count keep what the caller's record held, as
    // nothing here clears the record.
    if (r == kCtpOk) FillAlarmInSchedules(values, info);
    return r;
}

// Works like CTPGetAlarmInChnInfo with 3 fixed keys, so 19 entries in all. The difference lies in
// the fill step, which stops at the first missing schedule instead of leaving a gap.
ZANDOR_API int32_t CTPGetAlarmOutChnInfo(CtpConnection* handle, int32_t index,
                                         CtpAlarmOutInfo* info) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (!info) return kCtpInvalidParameter;
    if (int32_t r = CheckAlarmOutput(*conn, index)) return r;
    ScheduleValues values{};
    std::vector<CtpKeyTable> table = {KeyChars("name", info->name), KeyInt("trig", &info->trigger),
                                      KeyInt("time", &info->duration)};
    add_schedule_keys(&table, values);
    std::string reply;
    const int32_t r = RunQuery(*conn, "cfgalertout", ChannelListBody(index), table.data(),
                               static_cast<int32_t>(table.size()), 0, &reply);
    if (r == kCtpOk) FillAlarmOutSchedules(values, info);
    return r;
}

ZANDOR_API int32_t CTPGetChnMD(CtpConnection* handle, int32_t channel, CtpMotionDetect* md) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (!md) return kCtpInvalidParameter;
    if (int32_t r = CheckChannel(*conn, channel)) return r;
    *md = CtpMotionDetect{};
    // Sized by kCtpMotionAreas, but the rect keys below are written out by hand. Raising the
    // constant also needs new table rows, or the added elements stay null and are skipped.
    const char* rects[kCtpMotionAreas] = {};
    ScheduleValues values{};
    std::vector<CtpKeyTable> table = {
        KeyInt("dealmode", &md->deal_mode), KeyInt("recch", &md->record_channel),
        KeyText("rect0", &rects[0]),        KeyText("rect1", &rects[1]),
        KeyText("rect2", &rects[2]),        KeyText("rect3", &rects[3])};
    add_schedule_keys(&table, values);
    std::string reply;
    const int32_t r = RunQuery(*conn, "cfgalertmd", ChannelListBody(channel), table.data(),
                               static_cast<int32_t>(table.size()), 0, &reply);
    // Must run while reply is alive, since both rects and values point into its text.
    if (r == kCtpOk) FillMotionDetect(rects, values, md);
    return r;
}

// The baud rate, data bits, stop bits and parity read here are the members CTPPTZCmdUD uses, so a
// record filled by this get can be passed on to it.
ZANDOR_API int32_t CTPGetPtzSetting(CtpConnection* handle, int32_t channel, CtpPtzSetting* p) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (!p) return kCtpInvalidParameter;
    CtpKeyTable table[] = {KeyChars("proto", p->protocol), KeyInt("step", &p->step),
                           KeyInt("addr", &p->address),    KeyInt("direction", &p->direction),
                           KeyInt("bps", &p->baud_rate),   KeyInt("data", &p->data_bits),
                           KeyInt("stop", &p->stop_bits),  KeyInt("parity", &p->parity)};
    return query(*conn, "ptzcfg", ChannelListBody(channel), table);
}

ZANDOR_API int32_t CTPGetNICInfo(CtpConnection* handle, CtpNicInfo* n) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (!n) return kCtpInvalidParameter;
    CtpKeyTable table[] = {KeyInt("dhcpen", &n->dhcp),      KeyChars("svrip", n->address),
                           KeyChars("netmask", n->netmask), KeyChars("gateway", n->gateway),
                           KeyChars("mac", n->mac),         KeyInt("autodns", &n->auto_dns),
                           KeyChars("mdns", n->first_dns),  KeyChars("sdns", n->second_dns),
                           KeyInt("portctp", &n->ctp_port)};
    const int32_t r = query(*conn, "cfgipmac", kListBody, table);
    // Runs for failed queries too, so the two switches are 0 or 1 whatever r says.
    NormaliseNicInfo(n);
    return r;
}

ZANDOR_API int32_t CTPGetWirelessNICInfo(CtpConnection* handle, CtpWirelessNicInfo* w) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (!w) return kCtpInvalidParameter;
    if (int32_t r = RunChecks(*conn, {Check::kWireless})) return r;
    // This switch and the key below are read into locals, because where they belong depends on the
    // device's form, which is settled after the query.
    int32_t wep_enabled = 0;
    // Has the size of w->key, which keeps the whole-array copy below within both buffers.
    char key[sizeof w->key] = {};
    CtpKeyTable table[] = {KeyInt("enable", &w->enable),
                           KeyChars("interface", w->interface),
                           KeyChars("ssid", w->ssid),
                           KeyChars("authmode", w->authmode),
                           KeyChars("encryptype", w->encryptype),
                           KeyChars("wepkey", w->key),
                           KeyInt("dhcpen", &w->dhcpen),
                           KeyChars("svrip", w->svrip),
                           KeyChars("netmask", w->netmask),
                           KeyChars("gateway", w->gateway),
                           KeyChars("mac", w->mac),
                           KeyInt("wepen", &wep_enabled),
                           KeyChars("key", key)};
    const int32_t r = query(*conn, "cfgwnic", kListBody, table);
    // The table has written straight into the caller's record, but the fix-up below only applies
    // to a good reply.
    if (r != kCtpOk) return r;
    // Newer devices may send "key", which then replaces the text read from "wepkey". For the
    // others the integer overwrites the first four bytes of authmode, so that member then begins
    // with a number and must not be read as text.
    if (WirelessUsesNewForm(conn->device_info())) {
        // Looks the entry up by position: "key" has to stay the last row, index 12 of 13. A row
        // added after it would make this test the wrong entry. Without the key in the reply, the
        // text from "wepkey" stays.
        if (table[std::size(table) - 1].value) std::memcpy(w->key, key, sizeof key);
    } else {
        // The older devices keep their WEP switch in the first word.
        std::memcpy(w->authmode, &wep_enabled, sizeof wep_enabled);
    }
    return r;
}

ZANDOR_API int32_t CTPGetPPPoEParam(CtpConnection* handle, CtpPppoe* p) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (!p) return kCtpInvalidParameter;
    CtpKeyTable table[] = {KeyInt("poeen", &p->enabled), KeyChars("poename", p->user),
                           KeyChars("poepsw", p->password)};
    return query(*conn, "cfgpppoe", kListBody, table);
}

ZANDOR_API int32_t CTPGetDDNS(CtpConnection* handle, CtpDdns* d) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (!d) return kCtpInvalidParameter;
    // Longest stored texts, without the terminator: the sizes passed below are 39 + 1 = 40 and 31
    // + 1 = 32. Giving a size by hand bypasses the overload that takes it from the array, so the
    // members must be at least that large.
    constexpr size_t kServerChars = 39;
    constexpr size_t kUserChars = 31;
    CtpKeyTable table[] = {
        KeyInt("ddnssp", &d->provider),   KeyChars("ddnsip", d->server, kServerChars + 1),
        KeyInt("ddnsport", &d->port),     KeyChars("ddnsusr", d->user, kUserChars + 1),
        KeyChars("ddnspsw", d->password), KeyChars("ddn", d->domain)};
    return query(*conn, "cfgddns", kListBody, table);
}

ZANDOR_API int32_t CTPGetSMTP(CtpConnection* handle, CtpSmtp* s) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (!s) return kCtpInvalidParameter;
    CtpKeyTable table[] = {KeyInt("smtpen", &s->enabled),    KeyChars("smtpip", s->server),
                           KeyInt("smtpport", &s->port),     KeyChars("smtpuser", s->user),
                           KeyChars("smtppsw", s->password), KeyChars("smtpfr", s->sender),
                           KeyChars("smtpto", s->receiver)};
    return query(*conn, "cfgsmtp", kListBody, table);
}

ZANDOR_API int32_t CTPGetTime(CtpConnection* handle, CtpTime* t) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (!t) return kCtpInvalidParameter;
    *t = CtpTime{};
    // Points into reply after the query, which is why this get keeps its own reply instead of
    // using query().
    const char* time_text = nullptr;
    CtpKeyTable table[] = {KeyChars("location", t->location), KeyChars("tz", t->time_zone),
                           KeyInt("ntpen", &t->ntp_enabled), KeyChars("ntpserver", t->ntp_server),
                           KeyText("time", &time_text)};
    std::string reply;
    const int32_t r = RunQuery(*conn, "timecfg", kListBody, table,
                               static_cast<int32_t>(std::size(table)), 0, &reply);
    // The result is not passed on. A time that is missing or cannot be read still returns kCtpOk,
    // with t->time left zeroed by the reset above.
    if (r == kCtpOk) ParseDeviceTime(time_text, &t->time);
    return r;
}

// On success the record owns malloc'd groups, each with its own plans, and the caller gives them
// back through ZKH_FreeRRSResource. The reset on entry drops old pointers without freeing them, so
// a filled record has to be released before it is used again.
ZANDOR_API int32_t CTPGetRecordSetting(CtpConnection* handle, CtpRecordSetting* s) {
    auto conn = ConfigConnection(handle);
    if (!conn) return kCtpOtherError;
    if (!s) return kCtpInvalidParameter;
    *s = CtpRecordSetting{};
    // One string serves both ways: it goes in as the request body and comes back as the reply.
    std::string reply = kListBody;
    const int32_t r = conn->ExecCommand("cfgrec", &reply);
    if (r != kCtpOk) return r;
    // The parser fails only when memory runs out, and it may already have stored some groups. They
    // are freed here, so an error never leaves the caller with anything to release.
    if (!ParseRecordSetting(reply.c_str(), s)) {
        FreeRecordSetting(s);
        return kCtpOtherError;
    }
    return r;
}

// Frees what the record points to, not the record itself. Null is accepted, and a second call does
// nothing because the first one cleared the pointers and the count.
ZANDOR_API int32_t ZKH_FreeRRSResource(CtpRecordSetting* s) {
    if (s) FreeRecordSetting(s);
    return 0;
}

}  // extern "C"

// Requests of the video, audio, alarm, detection and PTZ settings.
#include "zandor/config/config_bodies.h"
#include "zandor/config/config_values.h"
#include "zandor/config/schedule_text.h"
#include "common/devtext/ctp_codes.h"
#include "zandor/common_names.h"

namespace zandor {

namespace {

// Checks what the schedule formatting relies on. The count is tested before the loop, so no record
// beyond kCtpMaxSchedules is read, and a single record with too many ranges refuses the whole
// list.
bool valid_schedules(int32_t count, const ScheduleRecord* schedules) {
    if (count < 0 || count > kCtpMaxSchedules) return false;
    for (int32_t i = 0; i < count; ++i) {
        if (schedules[i].range_count > kScheduleMaxRanges) return false;
    }
    return true;
}

// "-ts%d <text>\r\n" per schedule, the text quoted when `quoted`.
std::string schedule_lines(int32_t count, const ScheduleRecord* schedules, bool quoted) {
    // Numbering starts at 0 and follows the array order. No schedules give an empty string, so the
    // caller's closing blank line then directly follows its own options.
    std::string out;
    for (int32_t i = 0; i < count; ++i) {
        const std::string text = FormatScheduleText(schedules[i]);
        out += quoted ? Format("-ts%d \"%s\"\r\n", i, text.c_str())
                      : Format("-ts%d %s\r\n", i, text.c_str());
    }
    return out;
}

}  // namespace

std::string ChannelListBody(int32_t channel) {
    // The blank line after "-list" ends the options.
    return Format("-chn %d\r\n-list\r\n\r\n", channel);
}

std::string StreamListBody(int32_t channel, int32_t stream) {
    return Format("-chn %d\r\n-sub %d\r\n-list\r\n\r\n", channel, stream);
}

std::string ListChannelBody(int32_t channel) {
    return Format("-list\r\n-chn %d\r\n\r\n", channel);
}

int32_t BuildSetVChnInfo(int32_t channel, const CtpVChnInfo& info, ConfigRequest* out) {
    // The name is the only text here; the remaining fields are sent as plain numbers without range
    // checks.
    if (!SafeField(info.name, ValueForm::kBody)) return kCtpInvalidParameter;
    *out = ConfigRequest::body(
        "cfgviattr",
        Format("-chn %d\r\n-cname \"%s\"\r\n-cif %d\r\n-norm %d\r\n-chnai %d\r\n-suben "
               "%d\r\n-cifsub %d\r\n",
               channel, info.name, info.resolution, info.norm, info.audio_input, info.sub_enabled,
               info.sub_resolution));
    return kCtpOk;
}

// Carries fewer settings than the request above: no resolution or sub-stream options, and the
// audio input goes out as "-achn" instead of "-chnai".
int32_t BuildSetVChnInfo2(int32_t channel, const CtpVChnInfo2& info, ConfigRequest* out) {
    if (!SafeField(info.name, ValueForm::kBody)) return kCtpInvalidParameter;
    *out =
        ConfigRequest::body("viattr", Format("-chn %d\r\n-cname \"%s\"\r\n-norm %d\r\n-achn %d\r\n",
                                             channel, info.name, info.norm, info.audio_channel));
    return kCtpOk;
}

// Every field is a number, so there is no text to check and the result is always kCtpOk. Ranges
// are not checked here; the values go out as given.
int32_t BuildSetVEncParam(int32_t channel, const CtpVEncParam& p, ConfigRequest* out) {
    *out = ConfigRequest::body(
        "cfgh264", Format("-chn %d\r\n-fmode %d\r\n-sub %d\r\n-bps %d\r\n-fps %d\r\n-gop "
                          "%d\r\n-quality %d\r\n\r\n",
                          channel, p.frame_mode, p.stream, p.bit_rate, p.frame_rate, p.key_interval,
                          p.quality));
    return kCtpOk;
}

// Differs from the request above in its command word and in adding the encoder and resolution. The
// stream number is sent as "-sub" in both.
int32_t BuildSetVEncParam2(int32_t channel, const CtpVEncParam2& p, ConfigRequest* out) {
    *out = ConfigRequest::body(
        "veattr", Format("-chn %d\r\n-sub %d\r\n-encoder %d\r\n-res %d\r\n-fmode %d\r\n-bps "
                         "%d\r\n-fps %d\r\n-gop %d\r\n-quality %d\r\n\r\n",
                         channel, p.stream, p.encoder, p.resolution, p.frame_mode, p.bit_rate,
                         p.frame_rate, p.key_interval, p.quality));
    return kCtpOk;
}

// Numbers only, so this cannot fail either. Gain goes out as "-agc" and exposure as "-aec".
int32_t BuildSetVideoColor(int32_t channel, const CtpVideoColor& c, ConfigRequest* out) {
    *out = ConfigRequest::body(
        "cfglum", Format("-chn %d\r\n-lum %d\r\n-cst %d\r\n-sat %d\r\n-hue %d\r\n-agc %d\r\n-aec "
                         "%d\r\n-env %d\r\n\r\n",
                         channel, c.brightness, c.contrast, c.saturation, c.hue, c.gain, c.exposure,
                         c.environment));
    return kCtpOk;
}

// Builds one command line from four independent overlays: name, status, time and free text. A
// shown overlay sends its flag, colour and position; a hidden one sends just its flag as 0, so the
// colour and position kept in the record are not transmitted.
int32_t BuildSetChnOsd(int32_t channel, const CtpChnOsd& osd, ConfigRequest* out) {
    std::string line = Format("osdcfg -chn %d", channel);
    line += osd.name_shown
                ? Format(" -chibl 1 -chifg %d -chilc %d", osd.name_colour, osd.name_position)
                : std::string(" -chibl 0");
    line += osd.status_shown
                ? Format(" -stibl 1 -stifg %d -stilc %d", osd.status_colour, osd.status_position)
                : std::string(" -stibl 0");
    line += osd.time_shown
                ? Format(" -tmibl 1 -tmifg %d -tmilc %d", osd.time_colour, osd.time_position)
                : std::string(" -tmibl 0");
    if (osd.text_shown) {
        // The text is checked only when it is shown, so unsuitable text in a hidden overlay does
        // not refuse the request. It is sent inside quotes, hence the quoted form.
        if (!SafeField(osd.text, ValueForm::kLineQuoted)) return kCtpInvalidParameter;
        line += Format(" -ctibl 1 -ctifg %d -ctilc %d -ctitx \"%s\" -ctifl 0", osd.text_colour,
                       osd.text_position, osd.text);
    } else {
        line += " -ctibl 0";
    }
    *out = ConfigRequest::line(std::move(line));
    return kCtpOk;
}

// A disabled mask sends only the channel and the flag; the rectangle and colour in the record are
// ignored. The colour is cast to unsigned to match "%u", so it is never printed with a minus sign.
int32_t BuildSetVideoMask(int32_t channel, const CtpVideoMask& m, ConfigRequest* out) {
    *out = ConfigRequest::body(
        "cfgoverlay",
        m.enabled ? Format("-chn %d\r\n-maskbl 1\r\n-derx %d\r\n-dery %d\r\n-derw %d\r\n-derh "
                           "%d\r\n-mcolor %u\r\n\r\n",
                           channel, m.x, m.y, m.width, m.height, static_cast<unsigned>(m.colour))
                  : Format("-chn %d\r\n-maskbl 0\r\n\r\n", channel));
    return kCtpOk;
}

int32_t BuildSetAlarmIn(int32_t index, const CtpAlarmInInfo& info, ConfigRequest* out) {
    // Both checks come before any formatting: the schedule lines below read as many records as the
    // count says.
    if (!SafeField(info.name, ValueForm::kBody) ||
        !valid_schedules(info.schedule_count, info.schedules)) {
        return kCtpInvalidParameter;
    }
    std::string body = Format(
        "-chn %d\r\n-name \"%s\"\r\n-dealmode %d\r\n-ptzmode %d\r\n-tapech %d\r\n-chnvi %d\r\n",
        index, info.name, info.deal_mode, info.ptz_mode, info.tape_channel, info.video_input);
    // The preset line is sent only with a PTZ mode above 0; for 0 or a negative mode the option is
    // left out entirely.
    if (info.ptz_mode > 0) body += Format(" -posline %d\r\n", info.preset_line);
    body += schedule_lines(info.schedule_count, info.schedules, false);
    // The blank line ends the options, so it has to follow the schedule lines.
    body += "\r\n";
    *out = ConfigRequest::body("cfgalertin", std::move(body));
    return kCtpOk;
}

int32_t BuildSetAlarmOut(int32_t index, const CtpAlarmOutInfo& info, ConfigRequest* out) {
    if (!SafeField(info.name, ValueForm::kBody) ||
        !valid_schedules(info.schedule_count, info.schedules)) {
        return kCtpInvalidParameter;
    }
    std::string body = Format("-chn %d\r\n-name \"%s\"\r\n-trig %d\r\n-time %d\r\n", index,
                              info.name, info.trigger, info.duration);
    // As for alarm inputs, the schedule texts go out without quotes.
    body += schedule_lines(info.schedule_count, info.schedules, false);
    body += "\r\n";
    *out = ConfigRequest::body("cfgalertout", std::move(body));
    return kCtpOk;
}

int32_t BuildSetChnMD(int32_t channel, const CtpMotionDetect& md, ConfigRequest* out) {
    // The area count is bounded by the array size constant before the loop indexes the areas.
    if (md.area_count < 0 || md.area_count > kCtpMotionAreas ||
        !valid_schedules(md.schedule_count, md.schedules)) {
        return kCtpInvalidParameter;
    }
    std::string body = Format("-chn %d\r\n", channel);
    for (int32_t i = 0; i < md.area_count; ++i) {
        const CtpMotionArea& a = md.areas[i];
        // Width and height in 64 bits: a right edge far left of the left one
        // must not overflow.
        const long long width = static_cast<long long>(a.right) - a.left;
        const long long height = static_cast<long long>(a.bottom) - a.top;
        // The corners become an origin and a size: left 10, top 20, right 110 and bottom 80 at
        // level 3 give "-rect0 10,20,100,60,3". A right edge left of the left one gives a negative
        // width, which is sent as it is.
        body += Format(" -rect%d %d,%d,%lld,%lld,%d\r\n", i, a.left, a.top, width, height, a.level);
    }
    // With no areas, "-clear" takes the place of the rectangle lines, so the request still says
    // something about areas.
    if (md.area_count == 0) body += " -clear\r\n";
    // The recording channel goes out as both "-recch" and "-tapech".
    body += Format(" -dealmode %d\r\n-recch %d\r\n-tapech %d\r\n", md.deal_mode, md.record_channel,
                   md.record_channel);
    // Unlike the alarm requests, motion detection sends its schedule texts in quotes.
    body += schedule_lines(md.schedule_count, md.schedules, true);
    body += "\r\n";
    *out = ConfigRequest::body("cfgalertmd", std::move(body));
    return kCtpOk;
}

int32_t BuildSetPtzSetting(int32_t channel, const CtpPtzSetting& p, ConfigRequest* out) {
    // The protocol name is the only text and is sent without quotes; the address, step and serial
    // settings are numbers and are not range-checked.
    if (!SafeField(p.protocol, ValueForm::kBody)) return kCtpInvalidParameter;
    *out = ConfigRequest::body(
        "ptzcfg", Format("-chn %d\r\n-proto %s\r\n-addr %d\r\n-step %d\r\n-direction "
                         "%d\r\n-bps %d\r\n-data %d\r\n-stop %d\r\n-parity %d\r\n\r\n",
                         channel, p.protocol, p.address, p.step, p.direction, p.baud_rate,
                         p.data_bits, p.stop_bits, p.parity));
    return kCtpOk;
}

}  // namespace zandor

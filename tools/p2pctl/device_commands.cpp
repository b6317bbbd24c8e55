// p2pctl's device commands: read a settings record and print it, or make the
// device do something. Secrets (mail password, Wi-Fi key) print masked.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/p2pctl/command_registry.h"

namespace p2pctl {
namespace {

using Args = std::vector<std::string>;

// Prints the raw return code after the command's name and folds it into an exit code: 0 stays 0,
// and whatever else the link library returns becomes 1. With what = "net" and r = -5 the line is
// "net -5" and the program ends with 1.
int result(const char* what, int r) {
    std::printf("%s %d\n", what, r);
    return r == 0 ? 0 : 1;
}

// Pads with zeros to a fixed width, so the lines sort and line up as text: 5 March 2024, 7:08:09
// prints as "2024-03-05 07:08:09".
void print_datetime(const char* name, const kcs_datetime& t) {
    std::printf("%s %04u-%02u-%02u %02u:%02u:%02u\n", name, t.year, t.mon, t.mday, t.hour, t.min,
                t.sec);
}

// A device text field, read with its bound: a text that fills its field
// (a 32-octet Wi-Fi name) has no NUL.
template <size_t N>
std::string text(const char (&field)[N]) {
    // strnlen stops at N, so 32 letters in a 32-byte field give a 32-character string, while "abc"
    // and a NUL give three. The result is a temporary: a caller's c_str() holds until the end of
    // its printf statement and must not be kept in a variable.
    return std::string(field, strnlen(field, N));
}

// Tells whether a secret is set without telling its length: any text gives three stars, an empty
// field gives nothing. It looks at the first character alone, so the field needs no NUL at its
// end.
const char* masked(const char* secret) {
    return secret[0] != '\0' ? "***" : "";
}

// Shared by the motion, sound and io commands, whose records end in the same kind of plan array. A
// count of 0 prints nothing; a plan with no entries still gets its line, with the week mask alone.
void print_plans(const KVTimePlan* plans, int count) {
    for (int p = 0; p < count; ++p) {
        // The week mask is printed as it came, in hex with at least two digits: 5 shows as 0x05.
        std::printf("plan %d week 0x%02X", p, static_cast<unsigned>(plans[p].weekInf));
        for (int e = 0; e < plans[p].num; ++e) {
            const auto& t = plans[p].entries[e];
            // Each entry adds one range to the plan's line, such as " 08:00-17:30".
            std::printf(" %02u:%02u-%02u:%02u", t.fromhour, t.frommin, t.tohour, t.tomin);
        }
        std::printf("\n");
    }
}

// The pattern of the commands that read one fixed-size record: a zeroed struct on the stack, one
// call, the record's line on success, then result(). After a failure the result line is the whole
// output, so zeros from the empty struct never pass for an answer.
int run_info(P2pConnection* conn, const Args&) {
    CmdGetBaseInfo b{};
    const int r = KVP2pCmdGetBaseInfo(conn, &b);
    if (r == 0) {
        // Seven texts, then four numbers, each after a '#'. An empty text leaves two '#' side by
        // side, so a script that splits the line finds every field at the same place.
        std::printf("info #%s#%s#%s#%s#%s#%s#%s#%d#%d#%d#%d\n", text(b.text0).c_str(),
                    text(b.text1).c_str(), text(b.text2).c_str(), text(b.text3).c_str(),
                    text(b.text4).c_str(), text(b.text5).c_str(), text(b.text6).c_str(), b.value[0],
                    b.value[1], b.value[2], b.value[3]);
    }
    return result("base info", r);
}

int run_net(P2pConnection* conn, const Args&) {
    KVNetInfo n{};
    const int r = KVP2pCmdGetNetInfo(conn, &n);
    if (r == 0) {
        // The addresses are text fields in the record, so they go through text() like names do and
        // are not converted from numbers.
        std::printf("net dhcp %u dns-dhcp %u ip %s mask %s gateway %s dns %s %s http %u\n",
                    n.IpType, n.DnsType, text(n.cIp).c_str(), text(n.cNetMask).c_str(),
                    text(n.cGateway).c_str(), text(n.cMDns).c_str(), text(n.cSDns).c_str(),
                    n.chttpPort);
    }
    return result("net", r);
}

int run_mail(P2pConnection* conn, const Args&) {
    KVMailInfo m{};
    const int r = KVP2pCmdGetMailInfo(conn, &m);
    if (r == 0) {
        // The password goes through masked(), not text(). Keep it so when adding fields, since
        // this output may end up in logs and terminals.
        std::printf("mail to %s server %s:%d user %s password %s from %s auth %d encryption %d\n",
                    text(m.RvrAdr).c_str(), text(m.SvrAdr).c_str(), m.port, text(m.Uname).c_str(),
                    masked(m.Upwd), text(m.SendAdr).c_str(), m.Authenticate, m.EncryptionType);
    }
    return result("mail", r);
}

int run_osd(P2pConnection* conn, const Args&) {
    KVOSDInfo o{};
    const int r = KVP2pCmdGetOSDInfo(conn, &o);
    if (r == 0) {
        // The quotes show where the free text begins and ends, even when it is empty or has
        // spaces.
        std::printf("osd date %u at %d name %u at %d text \"%s\" at %d\n", o.NeedDate, o.DataPos,
                    o.NeedDevName, o.DevNamePos, text(o.OtherInfo).c_str(), o.OtherPos);
    }
    return result("osd", r);
}

int run_time(P2pConnection* conn, const Args&) {
    KVTimeInfo t{};
    const int r = KVP2pCmdGetTimeInfo(conn, &t);
    if (r == 0) {
        print_datetime("now", t.nowTime);
        std::printf("time mode %d zone %d server %s every %d gmt %s\n", t.timeMode, t.timeArea,
                    text(t.server).c_str(), t.Interval, text(t.gmtInf).c_str());
    }
    return result("time", r);
}

// Makes two separate queries. The second runs even when the first failed, and its own failure
// merely leaves out the "connected" line: the exit code follows the settings query alone.
int run_wifi(P2pConnection* conn, const Args&) {
    _tagWifiSetting w{};
    const int r = KVP2pCmdGetWifi(conn, &w);
    if (r == 0)
        std::printf("wifi ssid %s key %s security %u\n", text(w.ssid).c_str(), masked(w.key),
                    w.security);
    // Zeroed before the call, so the test below reads a defined character. Only the first one
    // counts: '1' prints 1, anything else prints 0.
    char state[4] = {};
    const int s = KVP2pCmdGetDefault(conn, "1001", state);
    if (s == 0) std::printf("wifi connected %d\n", state[0] == '1' ? 1 : 0);
    return result("wifi", r);
}

// Four queries in a row share r, which keeps the first failure. Lines already printed stay: if the
// cover query returns 3, the output is the alarm line and then "alarms 3", with exit code 1.
int run_alarms(P2pConnection* conn, const Args&) {
    CloudAlarm a{};
    CoverDetection c{};
    TimingCaptureDetection tc{};
    TimingRecordDetection tr{};
    int r = KVP2pCmdGetCloudAlarmInfo(conn, &a);
    if (r == 0) {
        std::printf("alarm motion %u/%u sound %u/%u io %u/%u other %u/%u\n",
                    a.IsOpenMotionDetection, a.MontionDetectionLevel, a.IsOpenSoundDetection,
                    a.SoundDetectionLevel, a.IsOpenI2ODetection, a.I2ODetectionLevel, a.IsOpenOther,
                    a.OtherDetectionLevel);
    }
    // The order inside the condition matters. When r is already non-zero, && skips the call and
    // the assignment, so the earlier error reaches result() unchanged.
    if (r == 0 && (r = KVP2pCmdGetCoverDetectionInfo(conn, &c)) == 0) {
        std::printf("cover %u channel %u sensitivity %d\n", c.OpenCoverDetection, c.chn, c.sen);
    }
    if (r == 0 && (r = KVP2pCmdGetTimingCaptureInfo(conn, &tc)) == 0) {
        std::printf("timed capture %u every %u\n", tc.OpenTimingCapture, tc.Interval);
    }
    if (r == 0 && (r = KVP2pCmdGetTimingRecordInfo(conn, &tr)) == 0) {
        std::printf("timed recording %u files of %d s\n", tr.OpenTimingRecord, tr.PackingTime);
    }
    return result("alarms", r);
}

// The motion record varies in length, so the call hands back a heap block through m instead of
// filling a struct. The block belongs to this function on success and is released with std::free,
// not delete.
int run_motion(P2pConnection* conn, const Args&) {
    KVMotionDetection* m = nullptr;
    unsigned int length = 0;
    // length receives the size of the record; here it is printed and takes no part in the loops
    // below.
    const int r = KVP2pCmdGetMotionInfo(conn, &m, &length);
    if (r == 0) {
        std::printf("motion on %u channel %u mail %u output %u areas %u plans %d (%u bytes)\n",
                    m->OpenIt, m->chn, m->emailNotification, m->triggerOutput, m->areanum,
                    m->timenum, length);
        for (int i = 0; i < m->areanum; ++i) {
            const auto& a = m->areas[i];
            std::printf("area %d sensitivity %d at %u,%u size %ux%u\n", i, a.sen, a.startx,
                        a.starty, a.Width, a.Height);
        }
        // The plans lie in the same block as the areas, so they must be printed before the block
        // is freed.
        print_plans(m->plans, m->timenum);
        std::free(m);
    }
    return result("motion", r);
}

// Works like run_motion, with no areas: the library allocates the record, this function prints it
// with its plans and frees it.
int run_sound(P2pConnection* conn, const Args&) {
    KVSoundDetection* s = nullptr;
    unsigned int length = 0;
    const int r = KVP2pCmdGetSoundDetectionInfo(conn, &s, &length);
    if (r == 0) {
        std::printf("sound on %u sensitivity %d plans %d (%u bytes)\n", s->OpenIt, s->sen, s->num,
                    length);
        print_plans(s->plans, s->num);
        std::free(s);
    }
    return result("sound", r);
}

int run_io(P2pConnection* conn, const Args&) {
    KVI2ODetection* d = nullptr;
    unsigned int length = 0;
    const int r = KVP2pCmdGetI2OInfo(conn, &d, &length);
    if (r == 0) {
        // The plan count d->num appears here as well as in the loop of print_plans, so a record
        // without plans can be told from one whose plans were not printed.
        std::printf("io input %u level %u output %u for %u s plans %d (%u bytes)\n",
                    d->OpenInputDetection, d->InputElectricityLevel, d->OpenOutputDetection,
                    d->OutPutTime, d->num, length);
        print_plans(d->plans, d->num);
        std::free(d);
    }
    return result("io", r);
}

// Asks for the log through a search condition and gets back a heap-allocated list, freed after
// printing. An empty list prints just the result line.
int run_log(P2pConnection* conn, const Args&) {
    KVSearchLOGInf condition{};
    // The span runs from the first second of 2000 to the last of 2099, so that the dates do not
    // narrow the search for a clock set anywhere in this century.
    condition.from = {2000, 1, 1, 0, 0, 0, 0};
    condition.to = {2099, 12, 31, 23, 59, 59, 0};
    condition.kind = -1;
    KVGetLogInfList* list = nullptr;
    // The last argument is where the other list calls return the record's length; this command
    // does not use it and passes null.
    const int r = KVP2pCmdGetLogInfo(conn, &condition, &list, nullptr);
    if (r == 0) {
        for (int i = 0; i < list->num; ++i) {
            const auto& e = list->entries[i];
            // One log entry takes two lines: its time, then an indented line with type, channel
            // and description.
            print_datetime("log", e.time);
            std::printf("    type %d channel %d %s\n", e.type, e.chn, text(e.description).c_str());
        }
        std::free(list);
    }
    return result("log", r);
}

int run_days(P2pConnection* conn, const Args&) {
    CmdListDateResp* days = nullptr;
    unsigned int length = 0;
    const int r = KVP2pCmdGetDateList(conn, &days, &length);
    if (r == 0) {
        // The count is the device's word as sent: only the days that came.
        const int came = length >= 4 ? static_cast<int>((length - 4) / sizeof(kcs_date)) : 0;
        // The list is a 4-byte count followed by the dates. If a kcs_date takes 4 bytes, a length
        // of 24 gives came = 5: a count of 9 then prints five days, and a count of -1 prints none.
        // A length below 4 gives 0 without the subtraction, which would wrap round in unsigned
        // arithmetic.
        const int count = std::clamp(days->count, 0, came);
        for (int i = 0; i < count; ++i)
            std::printf("day %04u-%02u-%02u\n", days->dates[i].year, days->dates[i].mon,
                        days->dates[i].mday);
        std::free(days);
    }
    return result("days", r);
}

// The channel is optional and defaults to 0. atoi also gives 0 for a word that is not a number, so
// "plans x" asks for channel 0.
int run_plans(P2pConnection* conn, const Args& args) {
    const int channel = args.empty() ? 0 : std::atoi(args[0].c_str());
    CmdGetRecordPlanListResp* plans = nullptr;
    const int r = KVP2pGetRecordInf(conn, channel, &plans, nullptr);
    if (r == 0) {
        for (int i = 0; i < plans->count; ++i) {
            const auto& p = plans->plans[i];
            std::printf("plan %d channel %d state %d %02u:%02u:%02u-%02u:%02u:%02u days", i,
                        p.channel, p.state, p.begin_hour, p.begin_min, p.begin_sec, p.end_hour,
                        p.end_min, p.end_sec);
            // The list carries the device's count; seven week days exist.
            const int days = std::clamp<int>(p.day_count, 0, 7);
            // A day_count of 9 prints seven numbers and a count of 0 leaves the line ending in
            // "days". The numbers are printed as the device sent them, not turned into day names.
            for (int d = 0; d < days; ++d)
                std::printf(" %d", p.week_days[d]);
            std::printf("\n");
        }
        std::free(plans);
    }
    return result("plans", r);
}

// Prints one line for each entry, with seven '#'-marked numbers in a fixed order: the four of
// small, then the three of wide.
int run_params(P2pConnection* conn, const Args&) {
    CmdListVideoPara* list = nullptr;
    const int r = KVP2pCmdGetVideoParamNew(conn, &list, nullptr);
    if (r == 0) {
        for (int i = 0; i < list->count; ++i) {
            const auto& e = list->entries[i];
            std::printf("video #%d#%d#%d#%d#%d#%d#%d\n", e.small[0], e.small[1], e.small[2],
                        e.small[3], e.wide[0], e.wide[1], e.wide[2]);
        }
        std::free(list);
    }
    return result("video params", r);
}

// Gathers five single values into one line, all or nothing: the first failure skips the remaining
// calls and the line itself. This differs from run_alarms, which prints as it goes, because here a
// zero left from the start could be taken for a real value.
int run_values(P2pConnection* conn, const Args&) {
    int power = 0;
    int rotation = 0;
    int scene = 0;
    KVDeviceState state{};
    kcs_video_color color{};
    const kcs_chnvideo which{0, 1};
    // Each later call is guarded by r == 0, so result() reports the code of the call that failed
    // and not that of a later one.
    int r = KVP2pCmdGetPowerFreq(conn, &power);
    if (r == 0) r = KVP2pCmdGetRotation(conn, 0, &rotation);
    if (r == 0) r = KVP2pCmdGetSences(conn, &scene);
    if (r == 0) r = KVP2pCmdGetDevState(conn, &state);
    if (r == 0) r = KVP2pCmdGetVideoColor(conn, &which, &color);
    if (r == 0) {
        std::printf("power %d rotation %d scene %d state %d colour 0x%08X\n", power, rotation,
                    scene, state.state, color.color);
    }
    return result("values", r);
}

// Passes the path straight to the link library and writes nothing to the file itself. An existing
// argument check in the program uses min_args; this one keeps args[0] valid for a caller that does
// not go through it.
int run_snapshot(P2pConnection* conn, const Args& args) {
    if (args.empty()) {
        std::fprintf(stderr, "usage: snapshot FILE\n");
        // 2 stands for a wrong command line, as in bad_usage of the main program, while 1 stands
        // for a request that failed.
        return 2;
    }
    return result("snapshot", KVP2pCmdSnapshot(conn, args[0].c_str()));
}

// Does not use result(): "ptz sent" and exit code 0 say that the request was handed to the
// library, not that the camera moved.
int run_ptz(P2pConnection* conn, const Args& args) {
    if (args.empty()) {
        std::fprintf(stderr, "usage: ptz CODE [VALUE]\n");
        return 2;
    }
    CmdPtzCtrlReq req{};
    // atoi reads decimal, and the cast turns a negative number into a large unsigned one: -1
    // becomes 0xFFFFFFFF. Without a second argument the value stays 0 from the initialiser.
    req.code = static_cast<uint32_t>(std::atoi(args[0].c_str()));
    if (args.size() > 1) req.value = static_cast<uint32_t>(std::atoi(args[1].c_str()));
    KVP2pCmdPTZControl(conn, &req);
    std::printf("ptz sent\n");
    return 0;
}

int run_iframe(P2pConnection* conn, const Args&) {
    const kcs_chnvideo which{0, 0};
    return result("key frame", KVP2pCmdRequestIFrame(conn, &which));
}

int run_reboot(P2pConnection* conn, const Args&) {
    return result("reboot", KVP2pCmdReboot(conn));
}

// Sends the request at once, with no question to confirm it, so typing the command is the whole of
// the decision.
int run_format(P2pConnection* conn, const Args&) {
    return result("format", KVP2pSetSDKFormat(conn));
}

// The lambda runs while the program's static objects are set up, so the commands are in the
// registry before main looks one up. The bool exists to give that call a place to happen.
const bool registered = [] {
    // This array may go when the lambda returns, because register_command stores a copy of each
    // entry and the strings are literals. Entries that leave out the last member get min_args 0.
    const Command table[] = {
        {"info", "info                 device information", run_info},
        {"net", "net                  network settings", run_net},
        {"mail", "mail                 mail settings", run_mail},
        {"osd", "osd                  on-screen display", run_osd},
        {"time", "time                 time settings", run_time},
        {"wifi", "wifi                 Wi-Fi settings and state", run_wifi},
        {"alarms", "alarms               alarm switches, cover, timed capture and recording",
         run_alarms},
        {"motion", "motion               motion detection", run_motion},
        {"sound", "sound                sound detection", run_sound},
        {"io", "io                   alarm input and output", run_io},
        {"log", "log                  the device log", run_log},
        {"days", "days                 days with recordings", run_days},
        {"plans", "plans [CHANNEL]      SD-card recording plans", run_plans},
        {"params", "params               video parameters", run_params},
        {"values", "values               power frequency, rotation, scene, state, colour",
         run_values},
        {"snapshot", "snapshot FILE        the device's picture into FILE", run_snapshot, 1},
        {"ptz", "ptz CODE [VALUE]     one pan-tilt-zoom step", run_ptz, 1},
        {"iframe", "iframe               ask for a key frame", run_iframe},
        {"reboot", "reboot               restart the device", run_reboot},
        {"format", "format               format the SD card", run_format},
    };
    bool all = true;
    // The call stands to the left of &&, so each command is tried even after one was refused. The
    // other way round, one taken name would keep the commands after it out of the registry.
    for (const Command& c : table)
        all = register_command(c) && all;
    return all;
}();

}  // namespace
}  // namespace p2pctl

// Device answers of any bytes through the settings bridge's readers and
// writers, and exchange files of any text through the setters' readers: no
// read outside an answer or a record, every count within its record, and a
// written file that reads back as INI text. The first byte chooses the
// reader; the rest is the answer or the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "common/p2precords/list_answers.h"
#include "veltro/settings/exchange_files.h"
#include "veltro/settings/settings_records.h"
#include "veltro/settings/settings_text.h"

namespace {

using namespace veltro::settings;

// Parses the written text again and drops the result: the check is that the parser gets through it
// and its sections without a crash.
void reads_back(const IniDocument& doc) {
    const IniDocument again(doc.text());
    (void)again.section_names();
}

// Runs one fixed record from raw bytes to INI text and back. The writer is passed in, so one
// template serves the record types whose writers take only the document and the record.
template <class R>
void record(std::span<const uint8_t> answer, bool (*write)(IniDocument&, const R&)) {
    IniDocument doc;
    write(doc, record_from_answer<R>(answer));
    reads_back(doc);
}

// Resets the list before decoding. Callers keep it in static storage, where counts and entries of
// an earlier input would otherwise remain and make a crash depend on the order of inputs.
template <class List>
bool list(std::span<const uint8_t> answer, List& out) {
    out = List{};
    return p2precords::decode_list(answer, out);
}

// A list the decoder rejects ends here, so the writers only see decoded ones. The static record
// stays off the stack, and list() clears it on each call.
template <class List>
void detection(std::span<const uint8_t> answer, bool (*write)(IniDocument&, const List&)) {
    static List r;
    if (!list(answer, r)) return;
    IniDocument doc;
    write(doc, r);
    reads_back(doc);
}

void exchange_file(std::string_view text) {
    const IniDocument file(text);
    // Five fixed numbers go in beside the file's text; 300 does not fit in a byte and -5 is
    // negative, so the reader meets both whatever the text says.
    const KVMotionDetection m = read_motion_detection(file, {{1, 0, 0, 300, -5}});
    // This must come before the loop, which uses timenum as its bound for plans[]. An abort is
    // what the fuzzer reports as a finding.
    if (m.timenum < 0 || m.timenum > KVP2P_MOTION_PLANS_MAX) std::abort();
    for (int32_t p = 0; p < m.timenum; ++p)
        if (m.plans[p].num < 0 || m.plans[p].num > 5) std::abort();
    (void)p2precords::encode_detection(m);
    const KVSoundDetection s = read_sound_detection(file);
    if (s.num < 0 || s.num > KVP2P_SOUND_PLANS_MAX) std::abort();
    const KVI2ODetection io = read_i2o_detection(file);
    if (io.num < 0 || io.num > KVP2P_I2O_PLANS_MAX) std::abort();
}

}  // namespace

// The selector is taken modulo 16. Values 0 to 9 have their own case and 10 to 15 share the
// default, so exchange text gets six of the sixteen: byte 35 gives 3, byte 26 gives 10 and goes to
// the default. Empty input has no selector and is skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> answer(data + 1, size - 1);
    switch (data[0] % 16) {
        case 0:
            record<KVOSDInfo>(answer, write_osd_info);
            break;
        case 1:
            record<KVNetInfo>(answer, write_net_info);
            break;
        case 2:
            record<KVTimeInfo>(answer, write_time_info);
            break;
        case 3:
            record<CoverDetection>(answer, write_cover_detection);
            record<TimingCaptureDetection>(answer, write_timing_capture);
            record<TimingRecordDetection>(answer, write_timing_record);
            record<CloudAlarm>(answer, write_cloud_alarm);
            break;
        case 4: {
            // Written out in full because write_mail_info takes the password as a separate
            // argument, which record() cannot pass.
            const auto mail = record_from_answer<KVMailInfo>(answer);
            IniDocument doc;
            write_mail_info(doc, mail, field_text(mail.Upwd));
            reads_back(doc);
            (void)base_info_text(record_from_answer<CmdGetBaseInfo>(answer));
            break;
        }
        case 5:
            detection<KVGetLogInfList>(answer, write_log_list);
            break;
        case 6: {
            static KVMotionDetection motion;
            if (!list(answer, motion)) break;
            // Checks the decoded counts before the two writers use them; both then fill the same
            // document.
            if (motion.areanum > 5 || motion.timenum < 0) std::abort();
            IniDocument doc;
            write_motion_detection(doc, motion);
            write_motion_areas(doc, motion);
            reads_back(doc);
            break;
        }
        case 7:
            detection<KVSoundDetection>(answer, write_sound_detection);
            break;
        case 8:
            detection<KVI2ODetection>(answer, write_i2o_detection);
            break;
        case 9: {
            // The same bytes are tried as two kinds of list, and either may be rejected without
            // affecting the other. An accepted plan list must give a block of 4 bytes plus 48 for
            // each plan, so 2 plans make 100.
            static CmdListVideoPara params;
            if (list(answer, params)) (void)video_param_text(params);
            static CmdGetRecordPlanListResp plans;
            if (list(answer, plans) &&
                plan_list_block(plans).size() != 4 + 48 * static_cast<size_t>(plans.count))
                std::abort();
            break;
        }
        default:
            exchange_file(
                std::string_view(reinterpret_cast<const char*>(answer.data()), answer.size()));
            break;
    }
    return 0;
}

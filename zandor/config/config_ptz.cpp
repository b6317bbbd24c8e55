// The "ptzctrl" line of a PTZ action.
#include "zandor/config/config_bodies.h"
#include "zandor/config/config_values.h"
#include "common/devtext/ctp_codes.h"
#include "zandor/common_names.h"

namespace zandor {

namespace {

// The device numbers the 24 actions below 100 by their place in the list
// 0, 1, 3, ..., 29, 30, ..., 37; -1 for any other code.
int32_t device_action(int32_t code) {
    // Action 0 needs its own line because the odd rule below starts at 1.
    if (code == 0) return 0;
    // Odd codes 1 to 29 take places 1 to 15: 3 gives 2 and 29 gives 15.
    if (code >= 1 && code <= 29 && code % 2 == 1) return (code + 1) / 2;
    // Places go on from 16, so 30 gives 16 and 37 gives 23.
    if (code >= 30 && code <= 37) return code - 14;
    return -1;
}

// True for forms sent without "-para". The -1 of a named action reaches the default branch and
// gives false. Forms 38 to 43 come only from actions 138 to 143, since device_action refuses 38 to
// 43.
bool plain_form(int32_t form) {
    switch (form) {
        case 0:
        case 17:
        case 19:
        case 21:
        case 23:
        case 25:
        case 27:
            return true;
        default:
            return form >= 37 && form <= 43;
    }
}

}  // namespace

// An action name in `texts` wins over the number. `*out` is written only on success.
int32_t BuildPtzLine(int32_t channel, int32_t action, int32_t parameter, int32_t second,
                     const CtpPtzTexts* texts, ConfigRequest* out) {
    const char* action_name = texts ? texts->action_name : nullptr;
    std::string head;
    int32_t form = -1;  // -1: the open form of named and unlisted actions
    if (action_name) {
        // SafeText accepts an empty text, so the second test is what keeps "-act" from going out
        // without a value.
        if (!SafeText(action_name, ValueForm::kLineUnquoted) || !*action_name) {
            return kCtpInvalidParameter;
        }
        head = Format("ptzctrl -chn %d -act %s", channel, action_name);
    } else if (action >= 0 && action < 100) {
        const int32_t sent = device_action(action);
        if (sent < 0) return kCtpInvalidParameter;
        form = action;
        head = Format("ptzctrl -chn %d -act %d", channel, sent);
    } else if (action >= 100 && action <= 65535) {
        // The action is sent unchanged but borrows the parameter layout of the code 100 lower: 109
        // sends "-act 109" with the two values of form 9.
        form = action - 100;
        head = Format("ptzctrl -chn %d -act %d", channel, action);
    } else {
        return kCtpInvalidParameter;
    }

    std::string line;
    if (plain_form(form)) {
        line = head;
    } else if (form == 1 || form == 3 || form == 5 || form == 7) {
        line = parameter != 0 ? head + Format(" -para %d", parameter) : head;
    } else if (form == 9 || form == 11 || form == 13 || form == 15) {
        line = head + Format(" -para %d,%d", parameter, second);
    } else if (form == 29 || form == 32) {
        const char* name = texts ? texts->name : nullptr;
        if (!SafeText(name, ValueForm::kLineUnquoted)) return kCtpInvalidParameter;
        line = head + Format(" -para %d -name %s", parameter, name ? name : "");
    } else if (form == 30 || form == 31 || form == 35 || form == 36) {
        line = head + Format(" -para %d", parameter);
    } else if (form == 33) {
        // `second` holds two 16-bit values, high half first: 0x00020005 is sent as 2,5. The
        // unsigned copy makes the shift fill with zeros for a negative `second`. The line is built
        // without `head`, so action 133 also goes out as 19, the place of 33.
        const uint32_t packed = static_cast<uint32_t>(second);
        line = Format("ptzctrl -chn %d -act 19 -para %d,%d,%d", channel, parameter,
                      static_cast<int>(packed >> 16), static_cast<int>(packed & 0xFFFFu));
    } else if (texts && texts->data) {
        line = head + " -para ";
        // A positive `second` is the number of values in `data`; otherwise `data` is read as
        // terminated text.
        if (second > 0) {
            for (int32_t i = 0; i < second; ++i) {
                if (i > 0) line += ", ";
                line += Format("%d", texts->data[i]);
            }
        } else {
            const char* text = reinterpret_cast<const char*>(texts->data);
            if (!SafeText(text, ValueForm::kLineUnquoted)) return kCtpInvalidParameter;
            line += text;
        }
    } else {
        line = head + Format(" -para %u, %u", static_cast<unsigned>(parameter),
                             static_cast<unsigned>(second));
    }
    *out = ConfigRequest::line(std::move(line));
    return kCtpOk;
}

}  // namespace zandor

/*
 * Turns the server's reply to a device activation into one ActivationOutcome, picks the language
 * key for it, and records an added device in an ini file. The functions share no state: the
 * settings page reads the reply first, records on kAdded alone, and shows a notice for each
 * outcome.
 */
#include "corvane/settings/activation_reply.h"

#include "corvane/account/device_names.h"
#include "corvane/account/reply_answer.h"
#include "corvane/xml/xml_reader.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"

namespace corvane::settings {

ActivationOutcome ReadActivationReply(const std::filesystem::path& reply_file) {
    xml::CXmlReader reader;
    if (!account::LoadReplyAnswer(reader, reply_file, account::ReplyUse::kResult) ||
        !reader.FindElement()) {
        return ActivationOutcome::kUnconfirmed;
    }
    if (reader.FindChildElement("Remote")) {
        const std::string result = reader.GetChildAttribute("Result");
        // Values are compared as text, so "7" ends as kFailed, while an empty one falls through to
        // the root's own Result below.
        if (result == "0") return ActivationOutcome::kAdded;
        if (result == "1") return ActivationOutcome::kAlreadyYours;
        if (result == "4") return ActivationOutcome::kOtherAccount;
        if (!result.empty()) return ActivationOutcome::kFailed;
    }
    // No Remote's Result: the server refused the request as a whole (a
    // Result of its own), or its reply does not say.
    reader.ResetPosition();
    // The search for Remote may have moved the reader, hence the restart from the root. A root
    // Result of "0" without a Remote confirms no add and stays kUnconfirmed.
    if (reader.FindElement() && reader.IntoElement() && reader.FindElement("Result") &&
        reader.GetElementText() != "0") {
        return ActivationOutcome::kFailed;
    }
    return ActivationOutcome::kUnconfirmed;
}

std::string_view ActivationNoticeKey(ActivationOutcome outcome) {
    // Without a default label the compiler can warn about an outcome that has no case.
    switch (outcome) {
        case ActivationOutcome::kAdded:
            return "IpcamCfg.TTwoAddSuc";
        case ActivationOutcome::kAlreadyYours:
            return "IpcamCfg.TTwoReAdd";
        case ActivationOutcome::kOtherAccount:
            return "SetALL.Already";
        case ActivationOutcome::kUnconfirmed:
            return "IpcamCfg.TTwoAddUnconfirmed";
        case ActivationOutcome::kFailed:
            break;
    }
    return "IpcamCfg.TTwoAddFail";
}

bool RecordActivatedDevice(std::string_view account_user, std::string_view sn) {
    const std::optional<std::string> section = account::DeviceSectionName(account_user, sn, '&');
    if (!section) return false;
    return platform::ini::IniFile(platform::paths::from_windows(".\\Actived.xin"))
               .set(*section, "P2P", "1") == platform::ini::IniResult::kOk;
}

}  // namespace corvane::settings

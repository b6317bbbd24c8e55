// The answer to adding a LAN device to the cloud account, and its record.
#pragma once

#include <filesystem>
#include <string_view>

namespace corvane::settings {

enum class ActivationOutcome {
    kAdded,         // Result 0
    kAlreadyYours,  // Result 1
    kOtherAccount,  // Result 4
    kFailed,        // the server's refusal: any other Result
    // No reply, a malformed one, another document, or the server's reply
    // without a Result: the server may have added the device.
    kUnconfirmed,
};

// Reads the reply file: the Result attribute of the root's first Remote, or
// the root's own Result where the server refused without a Remote.
ActivationOutcome ReadActivationReply(const std::filesystem::path& reply_file);

// The language key that tells the user the outcome.
std::string_view ActivationNoticeKey(ActivationOutcome outcome);

// Writes [user&SN] P2P=1 into Actived.xin; false when the names are unsafe
// or the file cannot be written.
bool RecordActivatedDevice(std::string_view account_user, std::string_view sn);

}  // namespace corvane::settings

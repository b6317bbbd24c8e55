/*
 * Recovers the mail password from its stored text through the platform's unprotect routine.
 */
#include "platform/base/protect.h"
#include "veltro/settings/exchange_files.h"

namespace veltro::settings {

std::string mail_password_from_file(std::string_view stored) {
    return platform::protect::unprotect_hex(stored);
}

}  // namespace veltro::settings

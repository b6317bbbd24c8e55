// The remembered login of user.xin: `[Info] COUNTER` and the user name and,
// only when remembered, the password of `[1]`, stored protected.
#pragma once

#include <cstdint>
#include <string>

namespace corvane::shell {

// Values read from user.xin are cut to this many characters.
inline constexpr size_t kRememberedValueChars = 99;

struct RememberedLogin {
    int32_t counter = 0;  // 1 when the last login was remembered
    std::string user;
    std::string password;  // empty unless remembered
};

// LoadRememberedLogin: with COUNTER 0 only [1] User; otherwise User and Pwd of
// each section 1..COUNTER, the last one winning. A Pwd that is not protected
// reads as it is.
RememberedLogin LoadRememberedLogin();

// SaveLogin: remembered: COUNTER "1", [1] User and the protected Pwd; not
// remembered: COUNTER "0", [1] User, no Pwd. When the password cannot be
// protected nothing of it is stored. False when user.xin could not be
// written. Slow (the file is flushed, and the first protection creates the
// user's key): call it off the GUI thread (login_store.h).
bool SaveLogin(bool remember, const std::string& user, const std::string& password);

}  // namespace corvane::shell

// Whether a reply file holds the server's answer: the one judgement every
// reader of an account or push reply makes before it reads anything.
//
// A file that loads is not yet an answer: a captive portal's page, a
// gateway's error page or any other well-formed document can stand where
// the reply should be. The account and push servers answer with an
// `SPPacket`; a reply read as a list or a table must besides not be a
// refusal, which the server gives in the same form with a `Result` other
// than "0" and no list. Such a reply is read like a missing one, never as
// an empty list.
#pragma once

#include <filesystem>

namespace corvane::xml {
class CXmlReader;
}

namespace corvane::account {

enum class ReplyUse {
    // Read for its Result (or ErrorCode, or a child's attribute): the root
    // element must be `SPPacket`.
    kResult,
    // Read as a list or a table: the root element must be `SPPacket`, and
    // its child `Result`, where there is one, must read "0" (blanks around
    // it allowed).
    kList,
};

// Loads `file` into `reader` when it is a well-formed answer of the use;
// the reader is then placed as after a load (the next FindElement() finds
// the root). False for a missing or unreadable file, one that does not
// parse, and one that is no answer.
bool LoadReplyAnswer(xml::CXmlReader& reader, const std::filesystem::path& file, ReplyUse use);

}  // namespace corvane::account

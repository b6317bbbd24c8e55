/*
 * Reads the text table of canned replies into a map by command name and renders an entry as the
 * bytes of a CTP reply. The constructor feeds the built-in table through the same parser that
 * files use, so a later load can add commands or replace built-in ones. Lookup hands out a pointer
 * to the stored entry, and rendering picks the header and body layout from the entry's framing.
 */
#include "tools/devsim/command_table.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace devsim {

namespace {

// Commands every simulated device answers beyond login, "cfgsvr" and
// "keepalive".
constexpr char kBuiltIn[] = R"([echo]
body=-status ok\r\n-value 0x1F\r\n-name "front door"\r\n\r\n

[getlines]
framing=lines
body=-line 1\r\n-line 2\r\n-line 3\r\n\r\n

[getchunks]
framing=chunked
chunk=7
body=-file a.v264\r\n-file b.v264\r\n-file c.v264\r\n

[slowstart]
continue=1
body=-ready 1\r\n\r\n

[busy]
code=503
reason=Service Unavailable
framing=status
retry_after=30

[forbidden]
code=403
reason=Forbidden
framing=status

[empty]
framing=status

[hush]
framing=silent

[dropme]
framing=close

[huge]
content_length=6000
body=-x 1\r\n\r\n

[proxyinfo]
body=-name hub1\r\n\r\n

[listdev]
framing=lines
body=d 10.0.0.5, cam A, SN5\r\nnote not a device\r\nd 10.0.0.6, cam B, SN6\r\nd lonely\r\n\r\n
)";

std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char c = text[i + 1];
            if (c == 'r' || c == 'n' || c == '\\') {
                out += c == 'r' ? '\r' : c == 'n' ? '\n' : '\\';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

CommandTable::CommandTable() {
    std::string error;
    // The built-in table is a raw string, so its \r\n are still escapes here and become line
    // breaks when load_text() reads the body.
    load_text(kBuiltIn, &error);
}

// Entries are stored as they are read: after a syntax error, those before the bad line stay in the
// table.
bool CommandTable::load_text(const std::string& text, std::string* error) {
    std::istringstream in(text);
    std::string line;
    CannedReply* current = nullptr;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // In [echo] the bracket closes at index 5 and the name is the 4 characters before it.
            // An index below 2 means an empty name.
            if (close == std::string::npos || close < 2) {
                *error = "line " + std::to_string(number) + ": bad section";
                return false;
            }
            // Map entries do not move when others are added, so the pointer holds until the next
            // section. The entry is then reset, so a repeated section starts from the defaults and
            // keeps no keys of the earlier one.
            current = &replies_[line.substr(1, close - 1)];
            *current = CannedReply{};
            continue;
        }
        // The first equals sign splits the line, so a value may contain more of them.
        const size_t eq = line.find('=');
        if (!current || eq == std::string::npos) {
            *error = "line " + std::to_string(number) + ": expected key=value in a section";
            return false;
        }
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "code") {
            current->code = std::atoi(value.c_str());
        } else if (key == "reason") {
            current->reason = value;
        } else if (key == "framing") {
            current->framing = value;
        } else if (key == "continue") {
            current->send_continue = value == "1";
        } else if (key == "retry_after") {
            current->retry_after = std::atoi(value.c_str());
        } else if (key == "body") {
            current->body = unescape(value);
        } else if (key == "chunk") {
            // At least 1, because render_reply() advances by this amount and would not end with 0.
            current->chunk = std::max(1, std::atoi(value.c_str()));
        } else if (key == "content_length") {
            current->content_length = std::atoi(value.c_str());
        } else {
            *error = "line " + std::to_string(number) + ": unknown key " + key;
            return false;
        }
    }
    return true;
}

bool CommandTable::load_file(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return load_text(text.str(), error);
}

// Null for an unknown name. Loading a section of the same name again changes the entry behind a
// pointer handed out earlier.
const CannedReply* CommandTable::find(const std::string& name) const {
    auto it = replies_.find(name);
    return it == replies_.end() ? nullptr : &it->second;
}

std::string render_reply(const CannedReply& reply) {
    std::string out;
    if (reply.send_continue) out += "CTP/1.0 100 Continue\r\n\r\n";
    out += "CTP/1.0 " + std::to_string(reply.code) + " " + reply.reason + "\r\n";
    if (reply.retry_after > 0) out += "Retry-After: " + std::to_string(reply.retry_after) + "\r\n";
    // Status framing ends after the headers, and lines framing sends the body without a length, so
    // the body has to bring its own closing blank line. Framings without a branch here, silent and
    // close among them, get the Content-Length form.
    if (reply.framing == "status") return out + "\r\n";
    if (reply.framing == "lines") return out + "\r\n" + reply.body;
    if (reply.framing == "chunked") {
        out += "Transfer-Encoding: chunked\r\n\r\n";
        for (size_t at = 0; at < reply.body.size(); at += static_cast<size_t>(reply.chunk)) {
            const std::string part = reply.body.substr(at, static_cast<size_t>(reply.chunk));
            char size[16];
            // Chunk sizes are hexadecimal, so 16 bytes are announced as 10. The built-in getchunks
            // body of 42 bytes goes out as six chunks of 7, followed by the closing zero chunk.
            std::snprintf(size, sizeof size, "%zx\r\n", part.size());
            out += size + part + "\r\n";
        }
        return out + "0\r\n\r\n";
    }
    // A negative content_length means the body's real size. The built-in huge entry announces 6000
    // bytes but carries 8.
    const long length =
        reply.content_length >= 0 ? reply.content_length : static_cast<long>(reply.body.size());
    return out + "Content-Length: " + std::to_string(length) + "\r\n\r\n" + reply.body;
}

}  // namespace devsim

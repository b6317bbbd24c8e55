/*
 * Formats discovery requests and finds the key lines of replies inside the caller's buffer;
 * parsing the keys is left to ParseDiscoveryReply, which calls back into CtpSearchReplyBody.
 */
#include "common/devtext/ctp_search.h"

#include <cstdio>
#include <cstring>

#include "common/devtext/ctp_copy.h"

namespace devtext {

int32_t CtpFormatSearch(char* buffer, size_t size, const char* serial, const char* from) {
    int n;
    if (serial && *serial) {
        const std::string_view s(serial);
        // A space or tab in the serial would split the request line into extra words.
        if (!CtpIsSafeValue(s) || s.find_first_of(" \t\"") != std::string_view::npos) return -1;
        n = std::snprintf(buffer, size, "HELO %s CTP/1.0\r\nFrom:%s\r\n\r\n", serial, from);
    } else {
        n = std::snprintf(buffer, size, "SEARCH * CTP/1.0\r\nFrom:%s\r\n\r\n", from);
    }
    // snprintf returns the full length without the NUL, so n equal to size already means the text
    // was cut.
    return n < 0 || static_cast<size_t>(n) >= size ? -1 : n;
}

char* CtpSearchReplyBody(char* datagram, size_t length) {
    datagram[length] = '\0';
    if (length < 1 || std::strncmp(datagram, "REPLY", 5) != 0) return nullptr;
    char* first_end = std::strstr(datagram, "\r\n");
    return first_end ? first_end + 2 : nullptr;
}

bool CtpParseSearchReply(char* datagram, size_t length, DiscoveryRecord* r) {
    std::memset(r, 0, sizeof *r);
    if (!ParseDiscoveryReply(datagram, length, DiscoveryReader::kCameraLibrary, r)) {
        std::memset(r, 0, sizeof *r);
        return false;
    }
    return true;
}

}  // namespace devtext

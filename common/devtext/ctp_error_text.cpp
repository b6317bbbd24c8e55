/*
 * Translates numeric result codes into fixed English texts. CtpErrorText searches one constant
 * table by the low half of the code; CtpErrorString builds on it, adds the retry wording for a 503
 * that carries seconds, and copies the outcome into the caller's buffer or only measures it.
 * Nothing is allocated, and the table texts stay valid for the whole run.
 */
#include "common/devtext/ctp_error_text.h"

#include <cstdio>
#include <cstring>

#include "common/devtext/ctp_copy.h"

namespace devtext {

namespace {

struct Row {
    int32_t code;
    const char* text;
};

// Row order is the order users of the table have always seen.
constexpr Row kRows[] = {
    {0, "Operation successfully completed"},
    {1, "Timeout"},
    {2, "Bad protocol, should be CTP/1.0"},
    {3, "Bad acknowlegement from proxy/device"},
    {4, "Host can't be resolved"},
    {5, "The host is down or unreachable"},
    {6, "Bad user name or password"},
    {7, "Have no respective rights"},
    {8, "Bad command"},
    {9, "Bad parameters in command body"},
    {10, "Socket error."},
    {11, "Maybe WSAStartup not called"},
    {12, "Can't connect to device's update-service"},
    {13, "Not connected yet"},
    {14, "Another command is running"},
    {15, "Other error"},
    {1001, "Operate on an unsupported hardware configure. "},
    {1002, "Invalid parameter"},
    {1101, "Bad file format"},
    {1102, "Bad file version"},
    {1103, "Tag not existed"},
    {1104, "Size of buffer is less than size of frame when read"},
    {1105, "End of file"},
    {1106, "Can't open video file"},
    {1107, "RemoteReader is waiting for next frame"},
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Time-out"},
    {409, "Confilict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Large"},
    {415, "Unsupported Media Type"},
    {416, "Requested range not satisfiable"},
    {417, "Expectation Failed"},
    {451, "Error Parameters"},
    {452, "Conference Not Found"},
    {454, "Session Not Found"},
    {500, "Internal Server Error"},
    {501, "Not Implement"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Time-out"},
    {505, "Version not supported"},
    {512, "Busy"},
};

}  // namespace

size_t CtpErrorTextRows() {
    return sizeof kRows / sizeof kRows[0];
}

const char* CtpErrorText(int32_t code) {
    // The high half may carry retry seconds: 503 + (30 << 16) is 1966583, whose low half is again
    // 503. A negative code such as -1 becomes 65535 and finds no row.
    const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(code) & 0xFFFFu);
    // The rows are not sorted by code, so a binary search would not work here.
    for (const Row& row : kRows) {
        if (row.code == low) return row.text;
    }
    return nullptr;
}

int32_t CtpErrorString(int32_t code, char* buffer, int32_t size) {
    const uint32_t high = static_cast<uint32_t>(code) >> 16;
    // Declared at function level because text may point into it until the copy below. The longest
    // wording, with 65535 seconds, takes 25 characters.
    char retry[48];
    const char* text = CtpErrorText(code);
    if ((static_cast<uint32_t>(code) & 0xFFFFu) == 503 && high != 0) {
        std::snprintf(retry, sizeof retry, "Retry after %d seconds", static_cast<int>(high));
        text = retry;
    }
    if (!text) text = "";
    // Size query: the count includes the terminator, so "OK" gives 3 and an unknown code 1.
    if (!buffer) return static_cast<int32_t>(std::strlen(text)) + 1;
    // Nothing is written in this case, not even a terminator.
    if (size <= 0) return 1;
    CopyTextBounded(buffer, text, static_cast<size_t>(size));
    // Counts what was stored, not the full text: "Timeout" with size 5 is kept as "Time" and
    // returns 5.
    return static_cast<int32_t>(std::strlen(buffer)) + 1;
}

}  // namespace devtext

// Fuzz target: body parser, header and status-line parsers, field scanner,
// discovery reply parser and the command-line tokenizer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/devtext/ctp_args.h"
#include "common/devtext/ctp_reply.h"
#include "common/devtext/ctp_request.h"
#include "common/devtext/ctp_scan.h"
#include "common/devtext/ctp_search.h"
#include "zandor/common_names.h"

using namespace zandor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        // A writable copy of its own for the parser; on the heap, a sanitizer can notice reads
        // beyond its end.
        std::vector<char> text(input.begin(), input.end());
        text.push_back('\0');
        text.push_back('\0');
        char chars[8];
        int32_t number = 0;
        std::string str;
        const char* pointer = nullptr;
        // One key for each kind of destination, one written with its dash, and one integer key
        // without a destination.
        devtext::KeyTable keys[] = {
            {"a", devtext::kKeyChars, chars, sizeof chars, nullptr},
            {"-b", devtext::kKeyInt, &number, 0, nullptr},
            {"c", devtext::kKeyString, &str, 0, nullptr},
            {"d", devtext::kKeyPointer, &pointer, 0, nullptr},
            {"e", devtext::kKeyInt, nullptr, 0, nullptr},
        };
        // The parity of the size picks the mode: 5 bytes set the flag, 6 do not.
        CtpParseArgs(text.data(), keys, 5, size % 2 ? kCtpArgsNulLines : 0);
    }
    {
        std::vector<char> text(input.begin(), input.end());
        text.push_back('\0');
        CtpReplyHeaders headers;
        CtpParseHeaders(text.data(), &headers);
        std::string reason;
        // c_str() ends at the first NUL in the input, whereas the vector copies hold all of it.
        CtpParseStatusLine(input.c_str(), "CTP/1.", &reason);
    }
    {
        // Smaller than the width of 20 in the format, so a long first field tests the array's own
        // limit. The "%*s" field has no destination, hence four for five fields.
        char name[16];
        int32_t a = 0;
        double d = 0;
        std::string s;
        CtpScanFields(',', input.c_str(), "%20s %d %*s %S %f",
                      {CtpScanField::chars(name), CtpScanField::integer(&a),
                       CtpScanField::string(&s), CtpScanField::real(&d)});
    }
    {
        std::vector<char> datagram(input.begin(), input.end());
        datagram.push_back('\0');
        devtext::DiscoveryRecord record;
        // The length leaves out the NUL added above.
        CtpParseSearchReply(datagram.data(), input.size(), &record);
    }
    {
        std::string name, body;
        CtpLineToRequest(input, &name, &body);
    }
    return 0;
}

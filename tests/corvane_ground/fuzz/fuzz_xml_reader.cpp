// libFuzzer target over the reply-file reader. The first byte chooses how the
// rest arrives: even, as GBK document bytes; odd, as a UTF-8 file, converted
// first. Then every element is visited with the calls the client makes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvane/xml/xml_reader.h"
#include "corvane/xml/xml_text.h"

namespace {

// Visits the tree depth first through the reader's own navigation, reading
// texts and attributes on the way. Bounded by steps, not by the input.
void walk(corvane::xml::CXmlReader& reader) {
    reader.ResetPosition();
    int depth = 0;
    for (int steps = 0; steps < 20000; ++steps) {
        if (reader.FindElement()) {
            (void)reader.GetElementText();
            (void)reader.GetAttribute("a");
            (void)reader.GetAttribute("RemoteName[");
            if (reader.FindChildElement()) (void)reader.GetChildAttribute("SN");
            if (reader.IntoElement()) ++depth;  // the next search starts at its first child
            continue;
        }
        if (depth == 0 || !reader.OutOfElement()) break;
        --depth;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    corvane::xml::CXmlReader reader((data[0] & 1) == 0 ? std::string(body)
                                                       : corvane::xml::utf8_to_ansi(body));
    (void)reader.GetResultText();
    walk(reader);
    return 0;
}

/*
 * Turns the talk sink's command-line flags into a TalkConfig and holds their help text. Giving a
 * port or a file also enables the sink, whereas --talk-format alone does not.
 */
#include "tools/devsim/talk_options.h"

#include <cstdlib>
#include <cstring>

namespace devsim {

const char* talk_usage() {
    return "  --talk                 talk sink: \"playaudio\" on alarm channels and as UDP\n"
           "                         datagrams (counts printed at exit)\n"
           "  --talk-udp-port N      UDP port of talk datagrams (the CTP port; move the\n"
           "                         media requests with --media-udp-port then)\n"
           "  --talk-file FILE       write the received sound to FILE\n"
           "  --talk-format F        alaw (as received) | pcm (16-bit little-endian)\n";
}

int parse_talk_option(const std::string& flag, const std::function<const char*()>& value,
                      TalkConfig* config) {
    if (flag == "--talk") {
        config->enabled = true;
    } else if (flag == "--talk-udp-port") {
        const int port = std::atoi(value());
        // Port 0 passes, and the system then picks a free port when the sink binds.
        if (port < 0 || port > 65535) return -1;
        config->enabled = true;
        config->udp_port = port;
    } else if (flag == "--talk-file") {
        config->enabled = true;
        config->file = value();
    } else if (flag == "--talk-format") {
        const char* format = value();
        if (!std::strcmp(format, "alaw")) {
            config->file_pcm = false;
        } else if (!std::strcmp(format, "pcm")) {
            config->file_pcm = true;
        } else {
            return -1;
        }
    } else {
        // `value` is called only in branches whose flag takes one, so a foreign flag leaves the
        // caller's arguments untouched.
        return 0;
    }
    return 1;
}

}  // namespace devsim

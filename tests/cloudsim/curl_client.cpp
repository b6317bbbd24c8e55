/*
 * Runs curl and xmllint as separate programs and turns their exit codes and output files into
 * plain values for the tests. Text reaches them through scratch files with numbered names: post()
 * writes its body to one and goes on through curl(), which collects headers and body from two
 * more. Request building, element lookup, counting, the JSON check and the GBK conversion work in
 * memory.
 */
#include "tests/cloudsim/curl_client.h"

#include <iconv.h>
#include <json/json.h>

#include <atomic>
#include <cstdio>
#include <memory>

#include "tests/support/files.h"
#include "tests/support/programs.h"

namespace cloudsim_test {

namespace {

// One atomic counter serves every stem, so names stay distinct within the process, across threads
// too: a first post() uses post0, curl-body1 and curl-headers2.
std::string fresh_path(const std::string& stem) {
    static std::atomic<int> n{0};
    return test_support::scratch_path(stem + std::to_string(n++));
}

bool referee_accepts(const std::vector<std::string>& argv_before_file, const std::string& text) {
    const std::string file = fresh_path("referee");
    test_support::write_text(file, text);
    std::vector<std::string> argv = argv_before_file;
    argv.push_back(file);
    return test_support::run_program(argv).status == 0;
}

}  // namespace

CurlReply curl(const std::vector<std::string>& args, double max_time_s) {
    const std::string body_file = fresh_path("curl-body");
    const std::string header_file = fresh_path("curl-headers");
    // With -o and -D taking body and headers, standard output is left to the -w status. Without a
    // reply curl prints 000, which atoi turns into 0.
    std::vector<std::string> argv{"curl", "-sS",         "--max-time", std::to_string(max_time_s),
                                  "-o",   body_file,     "-D",         header_file,
                                  "-w",   "%{http_code}"};
    argv.insert(argv.end(), args.begin(), args.end());
    const test_support::ProgramResult run = test_support::run_program(argv);
    CurlReply reply;
    reply.exit_code = run.status;
    reply.status = std::atoi(run.output.c_str());
    reply.headers = test_support::read_text(header_file);
    reply.body = test_support::read_text(body_file);
    std::remove(body_file.c_str());
    std::remove(header_file.c_str());
    return reply;
}

CurlReply post(const std::string& url, const std::string& body, double max_time_s) {
    const std::string file = fresh_path("post");
    test_support::write_text(file, body);
    // --data-binary keeps line breaks that plain --data would strip. The file has to stay until
    // curl has returned.
    CurlReply reply =
        curl({"-H", "Content-Type: text/xml", "--data-binary", "@" + file, url}, max_time_s);
    std::remove(file.c_str());
    return reply;
}

std::string packet(const std::string& msg_type, const std::string& version,
                   const std::vector<std::pair<std::string, std::string>>& fields) {
    // Nothing is escaped or converted: names and values must already be valid markup in the
    // declared encoding.
    std::string body = "<?xml   version='1.0' encoding=\"gb2312\"?><SPPacket><MsgType>" + msg_type +
                       "</MsgType><Version>" + version + "</Version>";
    for (const auto& [name, value] : fields)
        body += "<" + name + ">" + value + "</" + name + ">";
    return body + "</SPPacket>";
}

std::string element_text(const std::string& xml, const std::string& name) {
    const std::string open = "<" + name + ">";
    const size_t start = xml.find(open);
    if (start == std::string::npos) return {};
    // Searching from the opening tag skips earlier closing tags. With the tag at 10, its length 8
    // and the end at 19, substr(18, 1) gives one character.
    const size_t end = xml.find("</" + name + ">", start);
    if (end == std::string::npos) return {};
    return xml.substr(start + open.size(), end - start - open.size());
}

size_t count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    // Stepping by one counts overlapping matches too: "aa" occurs twice in "aaa".
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

bool well_formed_xml(const std::string& xml) {
    return referee_accepts({"xmllint", "--noout"}, xml);
}

bool valid_json(const std::string& text) {
    Json::CharReaderBuilder builder;
    // strictRoot refuses a bare number or string as the root, and failIfExtra refuses text after
    // the value.
    builder["strictRoot"] = true;
    builder["failIfExtra"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
}

std::string gbk(const std::string& utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    // iconv moves its pointers, hence the copy. GBK needs at most two bytes per character, so
    // twice the UTF-8 length is enough room.
    std::string in = utf8, out(utf8.size() * 2 + 4, '\0');
    char* in_ptr = in.data();
    char* out_ptr = out.data();
    size_t in_left = in.size(), out_left = out.size();
    const size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) return {};
    // Cuts off the unused tail: a three-byte character starts with 10 bytes of room, leaves 8 and
    // yields 2.
    out.resize(out.size() - out_left);
    return out;
}

}  // namespace cloudsim_test

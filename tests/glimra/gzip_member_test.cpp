// The container decoder against gzip's own output and hand-made members.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "glimra/gzip_member.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tools/glimra_demo/bsk_writer.h"

namespace {

using glimra::decode_gzip_member;
using glimra::GzipResult;
using glimra_test::Bytes;

// Pairs the decoder's verdict with what it left in the in/out capacity argument, so a test can
// check both the status and the size reported back.
struct Decoded {
    GzipResult result;
    uint32_t capacity;
    std::string text;
};

Decoded decode(const Bytes& input, uint32_t capacity) {
    // The buffer is exactly as large as the capacity passed on, so the decoder is told the true
    // room it has.
    std::string out(capacity, '\0');
    uint32_t cap = capacity;
    const GzipResult r =
        decode_gzip_member(input.data(), input.size(), reinterpret_cast<uint8_t*>(out.data()), cap);
    // Only on ok does cap hold the decoded length, so the text is cut to it; for any other result
    // cap may exceed the buffer or mean something else, and the text is emptied.
    out.resize(r == GzipResult::ok ? cap : 0);
    return {r, cap, out};
}

// `printf hello | gzip -n`, made by gzip itself.
Bytes gzip_hello() {
    test_support::TempDir dir;
    test_support::write_text(dir / "hello", "hello");
    const test_support::ProgramResult r =
        test_support::run_program({"gzip", "-n", "-c", (dir / "hello").string()});
    EXPECT_EQ(r.status, 0);
    return Bytes(r.output.begin(), r.output.end());
}

// The member without gzip's flag, time, extra-flags and OS bytes (3..9).
Bytes strip(const Bytes& gz) {
    Bytes out;
    out.reserve(gz.size());
    for (size_t i = 0; i < gz.size(); ++i)
        if (i < 3 || i >= 10) out.push_back(gz[i]);
    return out;
}

// Builds 3 header bytes, a final stored block (0x01), LEN 5 and NLEN low byte first, the five data
// bytes, then CRC and length: 3 + 1 + 2 + 2 + 5 + 4 + 4 = 21 bytes. NLEN must be the complement of
// LEN, so 0xFFFA is right for 5.
Bytes stored_hello(uint16_t nlen) {
    Bytes b;
    b.reserve(21);
    for (uint8_t v : {0x1F, 0x8B, 0x08, 0x01, 0x05, 0x00})
        b.push_back(v);
    b.push_back(static_cast<uint8_t>(nlen));
    b.push_back(static_cast<uint8_t>(nlen >> 8));
    const std::string hello = "hello";
    for (char c : hello)
        b.push_back(static_cast<uint8_t>(c));
    glimra_test::put32(
        b, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(hello.data()), 5)));
    glimra_test::put32(b, 5);
    return b;
}

TEST(GzipMemberTest, GzipsDeflateDataWithoutItsHeaderDecodes) {
    const Decoded d = decode(strip(gzip_hello()), 1000);
    EXPECT_EQ(d.result, GzipResult::ok);
    EXPECT_EQ(d.capacity, 5u);
    EXPECT_EQ(d.text, "hello");
}

TEST(GzipMemberTest, DamagedMembersAreMalformed) {
    const Bytes good = strip(gzip_hello());
    Bytes crc_flipped = good;
    // The trailer is a 4-byte CRC followed by a 4-byte length, so size - 8 is the first CRC byte
    // and size - 4 the low byte of the length.
    crc_flipped[crc_flipped.size() - 8] ^= 0x01;
    Bytes appended = good;
    appended.push_back(0);
    Bytes length_wrong = good;
    length_wrong[length_wrong.size() - 4] = 4;
    Bytes bad_magic = good;
    bad_magic[1] = 0x8C;
    Bytes bad_method = good;
    bad_method[2] = 7;
    const struct {
        const char* name;
        Bytes input;
    } cases[] = {
        {"a standard gzip file (10-byte header)", gzip_hello()},
        {"one CRC byte flipped", crc_flipped},
        {"one byte after the trailer", appended},
        {"trailer length below the data", length_wrong},
        {"magic", bad_magic},
        {"method", bad_method},
        {"stored block whose NLEN disagrees", stored_hello(0xFFFB)},
        {"six bytes", Bytes{0x1F, 0x8B, 0x08, 0x03, 0x00, 0x00}},
        {"empty", Bytes{}},
    };
    // The standard file fails because its zero flag byte reads as a stored block, and the zero
    // time bytes after it then give LEN 0 with NLEN 0 instead of 0xFFFF.
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.input, 1000).result, GzipResult::malformed) << c.name;
}

TEST(GzipMemberTest, StoredBlockDecodes) {
    const Decoded d = decode(stored_hello(0xFFFA), 100);
    EXPECT_EQ(d.result, GzipResult::ok);
    EXPECT_EQ(d.text, "hello");
}

TEST(GzipMemberTest, CapacityEdges) {
    // Output larger than the input, so capacities between the two exist.
    const Bytes stream(4000, 'a');
    const Bytes member = glimra_test::container(stream, Z_BEST_COMPRESSION, Z_DEFAULT_STRATEGY);
    ASSERT_LT(member.size(), 100u);
    const uint32_t input = static_cast<uint32_t>(member.size());

    EXPECT_EQ(decode(member, 4000).result, GzipResult::ok);  // exactly the length

    const Decoded short_by_one = decode(member, 3999);
    EXPECT_EQ(short_by_one.result, GzipResult::too_small);
    // too_small reports the length really needed, which a caller can use to allocate and try
    // again, as the next step does.
    EXPECT_EQ(short_by_one.capacity, 4000u);
    EXPECT_EQ(decode(member, short_by_one.capacity + 1024).result, GzipResult::ok);

    // This capacity is too small for the output as well, yet the result is short_output: being
    // below the input length takes precedence, and the capacity comes back unchanged instead of as
    // the needed size.
    const Decoded below_input = decode(member, input - 1);
    EXPECT_EQ(below_input.result, GzipResult::short_output);
    EXPECT_EQ(below_input.capacity, input - 1);

    // The hand-made stored member is longer (21 bytes) than what it holds, so
    // a capacity of 5 or 4 is below its input length.
    EXPECT_EQ(decode(stored_hello(0xFFFA), 5).result, GzipResult::short_output);
}

}  // namespace

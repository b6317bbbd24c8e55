/*
 * Builds firmware packages in memory from a description, so that tests can feed a reader both
 * well-formed and deliberately damaged input. BuildPackage writes a header and then, for each
 * item, a tag, an MD5 digest, a length and a body. The delta and wrong_digest settings spoil one
 * recorded value and leave the rest intact. PatternBytes supplies repeatable content, and
 * WriteTempFile puts the finished bytes on disk.
 */
#include "tests/zandor_firmware/pk2_builder.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include <gtest/gtest.h>

namespace zandor::testing {

namespace {

// Low byte first whatever the host's order: 0x1F41 becomes 41 1F 00 00.
void u32(std::string* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Returns the 16 raw digest bytes, not hex text.
std::string md5(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<char*>(digest), length);
}

// XOR with the repeating key, so a second pass restores the data. The key must not be empty,
// because its size is the divisor.
std::string scramble(std::string data, const Pk2ItemKey& key) {
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(data[i] ^ key[i % key.size()]);
    return data;
}

}  // namespace

std::string BuildPackage(const TestPackage& p) {
    std::string out = p.magic;
    u32(&out, static_cast<uint32_t>(p.hardware));
    u32(&out, p.build_time);
    out.append(reinterpret_cast<const char*>(p.version), 4);
    out.append(8, '\0');
    // A count_delta of -1 with two items records 1 while both are still written.
    u32(&out, static_cast<uint32_t>(static_cast<int32_t>(p.items.size()) + p.count_delta));
    for (const TestItem& item : p.items) {
        std::string covered;  // what the digest covers
        std::string body;
        std::string tag;
        if (item.kind == TestItem::kFile) {
            tag = "FILE";
            u32(&covered, static_cast<uint32_t>(item.name.size()));
            covered += item.name;
            u32(&covered, static_cast<uint32_t>(item.data.size()));
            // The body takes the scrambled data before the plain data joins covered: the digest is
            // over the plain bytes, while name and lengths stay readable in the body.
            body = covered + scramble(item.data, p.key);
            covered += item.data;
        } else if (item.kind == TestItem::kCommand) {
            // The explicit 4 keeps the NUL that pads the tag to four bytes.
            tag = std::string("CMD\0", 4);
            covered = item.data;
            body = scramble(item.data, p.key);
        } else {
            // Here covered stays empty, so the digest does not depend on the data, which is stored
            // unscrambled.
            tag = "NOTE";
            body = item.data;
        }
        std::string digest = md5(covered);
        if (item.wrong_digest) digest[0] = static_cast<char>(digest[0] ^ 1);
        out += tag + digest;
        // Only the recorded length shifts; the body is written whole.
        u32(&out, static_cast<uint32_t>(static_cast<int64_t>(body.size()) + item.length_delta));
        out += body;
    }
    return out;
}

// The process id and the counter keep names apart between parallel test processes and between
// calls.
std::string WriteTempFile(const std::string& bytes, const std::string& stem) {
    static std::atomic<int> counter{0};
    const std::string path = ::testing::TempDir() + "zcfg_" + stem + "_" +
                             std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".pk2";
    // The temporary stream closes at the end of this statement, so the bytes are flushed before
    // the path is returned.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A fixed seed makes equal lengths give equal bytes. The bytes come from bit 16 upward because the
// low bits of such a generator repeat quickly.
std::string PatternBytes(size_t length) {
    std::string out(length, '\0');
    uint32_t x = 12345;
    for (char& c : out) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return out;
}

}  // namespace zandor::testing

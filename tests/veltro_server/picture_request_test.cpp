// The names a picture request may stand for: refused texts and links that
// lead out of the snapshot folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"
#include "veltro/server/picture_request.h"

namespace veltro {
namespace {

TEST(PictureRequestTest, RequestLineSplitsAtBlanksAndTabs) {
    // The tab and the double blank each count as one separator, and the Host line after the first
    // CR LF must not leak into the version.
    const auto line = ParsePictureRequestLine("GET\t/a/b.jpg  HTTP/1.0\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->method, "GET");
    EXPECT_EQ(line->uri, "/a/b.jpg");
    EXPECT_EQ(line->version, "HTTP/1.0");
    EXPECT_FALSE(ParsePictureRequestLine("GET /a.jpg HTTP/1.0"));  // no CR LF
    EXPECT_FALSE(ParsePictureRequestLine("GET /a.jpg\r\n"));       // no version
    EXPECT_TRUE(IsHttp1Version("HTTP/1.1"));
    EXPECT_FALSE(IsHttp1Version("FOO/1.0"));
    EXPECT_FALSE(IsHttp1Version("HTTP/2"));
}

TEST(PictureRequestTest, RefusedNamesNameNoFile) {
    test_support::TempDir dir;
    const auto folder = dir / "snap";
    std::filesystem::create_directory(folder);
    // The explicit length 3 keeps the zero byte and the b behind it; built from the bare literal,
    // the string would end at "a" and test a different name.
    const std::string names[] = {"x/../y", "..", "a\\b", "c:x", std::string("a\0b", 3), ""};
    for (const std::string& name : names)
        EXPECT_FALSE(ResolveSnapshotName(folder, name)) << name;
}

TEST(PictureRequestTest, SlashesStandForHashes) {
    test_support::TempDir dir;
    const auto folder = dir / "snap";
    std::filesystem::create_directory(folder);
    // No such file is made here, so a name resolves whether or not its file exists. The slash
    // becomes part of the file name, not a subfolder, which is why the parent is still the folder.
    const auto path = ResolveSnapshotName(folder, "a/b.jpg");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->filename(), "a#b.jpg");
    EXPECT_EQ(path->parent_path(), folder);
}

TEST(PictureRequestTest, LinkLeadingOutOfTheFolderIsRefused) {
    test_support::TempDir dir;
    const auto folder = dir / "snap";
    std::filesystem::create_directory(folder);
    test_support::write_text(dir / "secret.jpg", "secret");
    std::filesystem::create_symlink(dir / "secret.jpg", folder / "out.jpg");
    // This link leads to the folder's own parent, so up/secret.jpg begins with the folder's path
    // as text yet is really the file beside it. Comparing path prefixes alone would accept it.
    std::filesystem::create_directory_symlink(dir.path(), folder / "up");
    EXPECT_FALSE(ResolveSnapshotName(folder, "out.jpg"));
    EXPECT_FALSE(IsInsideFolder(folder, folder / "up" / "secret.jpg"));
    // A path that does not exist yet still counts as inside, while the folder itself does not.
    EXPECT_TRUE(IsInsideFolder(folder, folder / "in.jpg"));
    EXPECT_FALSE(IsInsideFolder(folder, folder));
}

}  // namespace
}  // namespace veltro

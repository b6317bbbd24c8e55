// Every language key and every picture the client's code names is
// installed: a key has a text in both language files, a picture exists in
// both image folders. The code is read as text, so keys and pictures added
// later are checked without touching this test. Pictures whose names the code
// puts together at run time are listed below as families.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/ini.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

fs::path source_dir() {
    const char* dir = std::getenv("CORVANE_SOURCE_DIR");
    return dir ? fs::path(dir) : fs::path(CORVANE_TEST_SOURCE_DIR);
}

// The sources whose texts and pictures the client installs: the client and
// the video control (which reads the same language files).
std::vector<fs::path> client_sources() {
    std::vector<fs::path> files;
    for (const char* folder : {"corvane", "veltro"}) {
        for (const auto& entry : fs::recursive_directory_iterator(source_dir() / folder)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h"))
                files.push_back(entry.path());
        }
    }
    return files;
}

std::set<std::string> literals_matching(const QRegularExpression& pattern) {
    std::set<std::string> found;
    for (const fs::path& file : client_sources()) {
        const QString text = QString::fromStdString(test_support::read_text(file));
        for (const QRegularExpressionMatch& match : pattern.globalMatch(text))
            found.insert(match.captured(1).toStdString());
    }
    return found;
}

bool is_file_name(const std::string& literal) {
    static const QRegularExpression file_like(
        R"(^.*\.(png|bmp|jpg|jpeg|xsf|xin|ini|lang|mp4|h264|v264|wav|txt|so|dll|exe|xml|json|html?|cpp|h|lock|skn)$)",
        QRegularExpression::CaseInsensitiveOption);
    return file_like.match(QString::fromStdString(literal)).hasMatch();
}

TEST(ResourceCoverage, EveryLanguageKeyTheClientUsesHasATextInBothLanguages) {
    const std::set<std::string> keys = literals_matching(
        QRegularExpression(R"re("([A-Za-z][A-Za-z0-9]*\.[A-Za-z_][A-Za-z0-9_]*)")re"));
    ASSERT_GT(keys.size(), 10u) << "the scan found no keys: is CORVANE_SOURCE_DIR right?";
    for (const char* name : {"SimpChinese", "SimpEnglish"}) {
        const auto file = source_dir() / "resources" / "Language" / (std::string(name) + ".lang");
        const auto language = platform::ini::IniFile(file).load();
        ASSERT_TRUE(language && language->has_section("String")) << file;
        std::vector<std::string> missing;
        for (const std::string& key : keys) {
            if (is_file_name(key)) continue;
            const auto text = language->get("String", key);
            if (!text || text->empty()) missing.push_back(key);
        }
        EXPECT_TRUE(missing.empty())
            << name << " has no text for " << ::testing::PrintToString(missing);
    }
}

// The language files are read as the system reads them, without regard to
// case: a key that differs from another only in case gets the text of
// whichever comes first. Each key the client uses must find the text written
// under it. The language table has held three such pairs from the start;
// their texts are kept as they are.
TEST(ResourceCoverage, EveryLanguageKeyTheClientUsesFindsTheTextWrittenUnderIt) {
    const std::set<std::string> shared_by_the_table = {"DOWN.AlarmSet", "DOWN.E_MailSet",
                                                       "DOWN.SystemSet"};
    const std::set<std::string> keys = literals_matching(
        QRegularExpression(R"re("([A-Za-z][A-Za-z0-9]*\.[A-Za-z_][A-Za-z0-9_]*)")re"));
    for (const char* name : {"SimpChinese", "SimpEnglish"}) {
        const auto file = source_dir() / "resources" / "Language" / (std::string(name) + ".lang");
        const auto language = platform::ini::IniFile(file).load();
        ASSERT_TRUE(language) << file;
        // Each line's key as written, and its text.
        std::map<std::string, std::string> written;
        std::istringstream lines(test_support::read_text(file));
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t equals = line.find('=');
            if (equals == std::string::npos || line.empty() || line[0] == '[' || line[0] == ';')
                continue;
            written.emplace(line.substr(0, equals), line.substr(equals + 1));
        }
        std::vector<std::string> shadowed;
        for (const std::string& key : keys) {
            const auto it = written.find(key);
            if (it == written.end() || shared_by_the_table.count(key)) continue;
            if (language->get("String", key).value_or("") != it->second) shadowed.push_back(key);
        }
        EXPECT_TRUE(shadowed.empty())
            << name << ": another key's text is found for " << ::testing::PrintToString(shadowed);
    }
}

// "\\login\\sure.png" as written in C++ becomes "login/sure.png".
std::string picture_name(std::string literal) {
    std::string name;
    for (size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] == '\\') {
            if (i + 1 < literal.size() && literal[i + 1] == '\\') ++i;
            name += '/';
        } else {
            name += literal[i];
        }
    }
    while (!name.empty() && (name.front() == '/' || name.front() == '.'))
        name.erase(name.begin());
    return name;
}

std::vector<std::string> picture_families() {
    std::vector<std::string> names;
    for (int zone = 0; zone < 5; ++zone)
        for (const char* look : {"", "_hv", "_dn"})
            names.push_back("roundCtrl/" + std::to_string(zone) + look + ".bmp");
    names.push_back("roundCtrl/PTZOperate.bmp");
    for (int n = 1; n <= 32; ++n) {
        names.push_back("ChannelNum/" + std::to_string(n) + ".png");
        names.push_back("ChannelNum/S" + std::to_string(n) + ".png");
    }
    for (const char* hint : {"MSDHtml/NullTiShi.bmp", "MSDHtml/EnNullTiShi.bmp"})
        names.push_back(hint);
    return names;
}

TEST(ResourceCoverage, EveryPictureTheClientLoadsIsInBothImageFolders) {
    std::set<std::string> names;
    for (const std::string& literal :
         literals_matching(QRegularExpression(R"re("([^"\n]*\.(?:png|bmp))")re"))) {
        const std::string name = picture_name(literal);
        // Names put together at run time (and placeholders in comments) are
        // covered by the families.
        if (name.find_first_of("%<> ") != std::string::npos || name.find('/') == std::string::npos)
            continue;
        // Program bitmaps have a test of their own.
        if (name.rfind("bitmaps/", 0) == 0) continue;
        names.insert(name);
    }
    for (const std::string& name : picture_families())
        names.insert(name);
    std::vector<std::string> missing;
    for (const char* folder : {"skin/cn", "skin/en"}) {
        for (const std::string& name : names) {
            const fs::path path = source_dir() / "resources" / folder / name;
            if (!fs::is_regular_file(path)) missing.push_back(std::string(folder) + "/" + name);
        }
    }
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

TEST(ResourceCoverage, EveryProgramBitmapIsInstalled) {
    // The numbered pictures: program icon, drop-down arrow, check strip,
    // list selection, page background, wait box frames, open-cloud hints,
    // slider parts, Wi-Fi signal icons.
    std::vector<int> ids = {146, 190, 216, 238, 243, 274, 565, 401, 402,
                            403, 404, 349, 350, 351, 352, 353, 354};
    for (int frame = 256; frame <= 263; ++frame)
        ids.push_back(frame);
    for (int id : ids) {
        const fs::path path =
            source_dir() / "resources" / "bitmaps" / (std::to_string(id) + ".png");
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
    }
    for (const char* picture :
         {"11.jpg", "22.jpg", "33.jpg", "44.jpg", "BKColor.jpg", "play.jpg", "default.jpg"})
        EXPECT_TRUE(fs::is_regular_file(source_dir() / "resources" / "PIC" / picture)) << picture;
}

}  // namespace

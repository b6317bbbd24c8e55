// A resource folder of the test's own pictures (flat colours, so a pixel
// tells which frame is drawn), with the data and config folders beside it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <filesystem>
#include <vector>

#include "corvane/lang/lang_table.h"
#include "corvane/lang/skin_folder.h"
#include "tests/support/files.h"

namespace shell_base_test {

inline const std::vector<QColor>& frame_colors() {
    static const std::vector<QColor> colors = {QColor(200, 0, 0), QColor(0, 200, 0),
                                               QColor(0, 0, 200), QColor(90, 90, 90)};
    return colors;
}

// A strip of frames side by side, each filled with its colour.
inline QImage strip(int frame_width, int height, const std::vector<QColor>& colors) {
    QImage image(frame_width * static_cast<int>(colors.size()), height, QImage::Format_ARGB32);
    for (size_t i = 0; i < colors.size(); ++i) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < frame_width; ++x)
                image.setPixelColor(static_cast<int>(i) * frame_width + x, y, colors[i]);
    }
    return image;
}

class ResourceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"data", "config", "res/skin/cn", "res/bitmaps"})
            std::filesystem::create_directories(dir_ / folder);
        ::setenv("CORVANE_DATA_DIR", (dir_ / "data").c_str(), 1);
        ::setenv("CORVANE_CONFIG_DIR", (dir_ / "config").c_str(), 1);
        ::setenv("CORVANE_RESOURCE_DIR", (dir_ / "res").c_str(), 1);
        corvane::lang::SetSkinDir(corvane::lang::kChineseSkinDir);
        corvane::lang::SetLanguageFile({});
    }
    void TearDown() override {
        ::unsetenv("CORVANE_DATA_DIR");
        ::unsetenv("CORVANE_CONFIG_DIR");
        ::unsetenv("CORVANE_RESOURCE_DIR");
    }
    // Saves `image` as `relative` below the chinese image folder.
    void save_skin(const std::string& relative, const QImage& image) const {
        const auto path = dir_ / "res/skin/cn" / relative;
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
    }
    void save_bitmap(int id, const QImage& image) const {
        ASSERT_TRUE(image.save(QString::fromStdString(
            (dir_ / "res/bitmaps" / (std::to_string(id) + ".png")).string())));
    }
    void set_lan_type(int type) const {
        test_support::write_text(dir_ / "data/user.xin",
                                 "[Lan]\r\ntype=" + std::to_string(type) + "\r\n");
    }

    test_support::TempDir dir_;
};

}  // namespace shell_base_test

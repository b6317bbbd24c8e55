// A fixture for the painter tests: a skin written from a SkinSpec into a
// temporary folder, the UTF-16 path SkinLoad takes, and a window to skin;
// the skin is unloaded and the report sink restored after each test.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "glimra/glimra.h"
#include "glimra/report_sink.h"
#include "tests/support/files.h"
#include "tools/glimra_demo/bsk_writer.h"

namespace glimra_test {

template <typename Base = ::testing::Test>
class SkinnedWindowFixture : public Base {
protected:
    // Writes `spec` as `file_name` in the test's folder, sets `path` to it
    // and makes a 300x200 window.
    void write_skin(const SkinSpec& spec, const char* file_name) {
        test_support::write_file(dir / file_name,
                                 container(skin_stream(spec), 6, Z_DEFAULT_STRATEGY));
        const QString p = QString::fromStdString((dir / file_name).string());
        path.assign(reinterpret_cast<const char16_t*>(p.utf16()), static_cast<size_t>(p.size()));
        window = std::make_unique<QWidget>();
        window->resize(300, 200);
    }
    void TearDown() override {
        window.reset();
        SkinUnLoad();
        glimra::set_report_sink({});
    }

    test_support::TempDir dir;
    std::u16string path;
    std::unique_ptr<QWidget> window;
};

}  // namespace glimra_test

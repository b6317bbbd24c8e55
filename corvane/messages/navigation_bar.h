// The main window's navigation bar: four picture buttons that switch the
// window between its pages, and the download of the pushed messages the
// first time the settings page is opened.
#pragma once

#include <QImage>
#include <cstdint>

#include "corvane/messages/push_download.h"
#include "corvane/shell/pages/page_bases.h"
#include "platform/ui/messages.h"

namespace corvane::controls {
class PngButton;
}

namespace corvane::messages {

class NavigationBar : public shell::NavigationBarPage {
    Q_OBJECT
public:
    explicit NavigationBar(QWidget* parent);
    ~NavigationBar() override;

    void SetCloudPageButtonFlags() override;

    // The button handlers (also what a test presses).
    void OnHome();
    void OnRecords();
    void OnPhotos();
    void OnSettings();

    bool records_allowed() const { return records_allowed_ != 0; }
    bool photos_allowed() const { return photos_allowed_ != 0; }
    bool settings_allowed() const { return settings_allowed_ != 0; }
    PushDownload& push_download() { return download_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Send(platform::ui::Message message);

    controls::PngButton* home_ = nullptr;
    controls::PngButton* records_ = nullptr;
    controls::PngButton* photos_ = nullptr;
    controls::PngButton* settings_ = nullptr;
    QImage background_;
    uint8_t records_allowed_ = 1;
    uint8_t photos_allowed_ = 1;
    uint8_t settings_allowed_ = 1;
    PushDownload download_;
};

// The download of the program's navigation bar (app::g_leftTopDialog), or
// null while there is none.
PushDownload* ProgramPushDownload();

}  // namespace corvane::messages

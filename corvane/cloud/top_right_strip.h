// The small bar at the top right of the main window: its cloud button opens
// the cloud page while the cloud account is on line; the second button is
// the main window's settings button, hidden or shown disabled by the page
// messages, so it never acts.
#pragma once

#include <QImage>

#include "corvane/shell/pages/page_bases.h"

namespace corvane::controls {
class PngButton;
}

namespace corvane::cloud {

class TopRightStrip : public shell::TopRightBarPage {
    Q_OBJECT
public:
    explicit TopRightStrip(QWidget* parent);
    QWidget* SettingsButton() override;
    // The cloud button.
    void OnCloudButton();
    controls::PngButton* cloud_button() const { return cloud_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    controls::PngButton* cloud_ = nullptr;
    controls::PngButton* settings_ = nullptr;
    QImage background_;
};

}  // namespace corvane::cloud

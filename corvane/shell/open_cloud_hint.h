// The notice shown when the cloud page opens for an account without cloud
// storage: a picture that explains how to open the service, and one button
// that takes the user back to the live-video page.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>

namespace corvane::controls {
class PngButton;
}

namespace corvane::shell {

inline constexpr int kOpenCloudChinesePicture = 238;
inline constexpr int kOpenCloudEnglishPicture = 243;
inline constexpr QSize kOpenCloudHintSize{466, 255};

class COpenCloudeTiShiDia : public QDialog {
    Q_OBJECT
public:
    // `main_window` receives the message that shows the live-video page.
    explicit COpenCloudeTiShiDia(QWidget* main_window);

    // The program bitmap for a [Lan] type: 238 for 0, 243 for 1, else 0.
    static int PictureFor(int lan_type);
    bool HasPicture() const { return !picture_.isNull(); }
    controls::PngButton* BackButton() const { return back_button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnBack();

    QPointer<QWidget> main_window_;
    QImage picture_;
    controls::PngButton* back_button_;
};

}  // namespace corvane::shell

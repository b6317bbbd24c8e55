#include "corvane/shell/open_cloud_hint.h"

#include <QPainter>

#include "corvane/controls/png_button.h"
#include "corvane/controls/skin_image.h"
#include "corvane/lang/lang_table.h"
#include "platform/ui/messages.h"

namespace corvane::shell {
namespace {
// The button's top; it stands centred under the picture's centred text.
constexpr int kBackButtonTop = 210;
// [Lan] type when user.xin has none: neither language, so no picture.
constexpr int kLanTypeUnset = 100;
}  // namespace

COpenCloudeTiShiDia::COpenCloudeTiShiDia(QWidget* main_window)
    : QDialog(main_window), main_window_(main_window), back_button_(new controls::PngButton(this)) {
    setObjectName(QStringLiteral("openCloudHint"));
    setWindowTitle(lang::GetLangText("OpenTishi.WinTitle"));
    setFixedSize(kOpenCloudHintSize);
    if (const int id = PictureFor(lang::ReadLanType(kLanTypeUnset)); id != 0)
        picture_ = controls::LoadProgramBitmap(id);
    back_button_->setObjectName(QStringLiteral("backToLiveButton"));
    back_button_->LoadSkinPng("\\login\\sure.png");
    back_button_->SetCaption("TabLanDlg.FOFconfirm");
    back_button_->move((width() - back_button_->width()) / 2, kBackButtonTop);
    connect(back_button_, &QPushButton::clicked, this, &COpenCloudeTiShiDia::OnBack);
}

int COpenCloudeTiShiDia::PictureFor(int lan_type) {
    if (lan_type == lang::kLanTypeChinese) return kOpenCloudChinesePicture;
    if (lan_type == lang::kLanTypeEnglish) return kOpenCloudEnglishPicture;
    return 0;
}

void COpenCloudeTiShiDia::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(rect(), picture_);
}

void COpenCloudeTiShiDia::OnBack() {
    // The live page is showing before the hint goes.
    if (main_window_) platform::ui::send(main_window_, platform::ui::Message::kShowLivePage);
    done(QDialog::Rejected);
}

}  // namespace corvane::shell

// The cloud storage application page: the storage services the account
// server offers (from the login's ".\PlatServices.xsf", three rows at most)
// with a picture saying whether the device's storage of that service is
// open, and a request to open it (SetStorageServices) on the first row's
// button while the device's storage is not open.
//
// Services or storage states that have not come (account/storage_replies.h)
// are said to be missing where they would show: no plan list, no state
// picture that claims what is not known. They are asked for again each
// time the page is shown, and the page takes them when they come. An
// application the server made, or may have made, asks for the states once
// more, so the switch shows what the server holds.
#pragma once

#include <array>
#include <cstdint>

#include "corvane/devsettings/account_reply_wait.h"
#include "corvane/devsettings/settings_page.h"
#include "corvane/devsettings/storage_services.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;

namespace corvane::controls {
class PngButton;
}

namespace corvane::devsettings {

class CloudStoragePage : public SettingsPage {
    Q_OBJECT
public:
    CloudStoragePage(SettingsContext& context, QWidget* parent);

    // Reads the service list again and lays the rows out.
    void LoadServices();
    // The page is about to be shown: it shows what it has and asks for what
    // has not come.
    void OnShown() override;
    // The first row's command.
    void ApplyForStorage();

    struct Row {
        QLabel* caption = nullptr;
        QPlainTextEdit* details = nullptr;
        controls::PngButton* state = nullptr;
        bool opened = false;  // the picture shows "opened"
    };
    const Row& row(int i) const { return rows_[static_cast<size_t>(i)]; }
    QGroupBox* frame() const { return frame_; }
    // What the page says while the services or the device's storage state
    // have not come (hidden otherwise).
    QLabel* not_loaded_text() const { return not_loaded_; }
    AccountReplyWait& reply_wait() { return wait_; }

signals:
    // An apply ended; `key` is the language key of what was shown.
    void ApplyDone(const QString& key);

private:
    void ShowState(Row& row, bool opened);

    std::array<Row, kStorageServiceRows> rows_{};
    QGroupBox* frame_ = nullptr;
    QLabel* not_loaded_ = nullptr;
    AccountReplyWait wait_;
};

}  // namespace corvane::devsettings

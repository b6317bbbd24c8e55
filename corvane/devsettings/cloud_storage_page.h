// The cloud storage application page: the storage services the account
// server offers (from the login's ".\PlatServices.xsf", three rows at most)
// with a picture saying whether the device's storage of that service is
// open, and a request to open it (SetStorageServices) on the first row's
// button while the device's storage is not open.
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
    AccountReplyWait& reply_wait() { return wait_; }

signals:
    // An apply ended; `key` is the language key of what was shown.
    void ApplyDone(const QString& key);

private:
    void ShowState(Row& row, bool opened);

    std::array<Row, kStorageServiceRows> rows_{};
    QGroupBox* frame_ = nullptr;
    AccountReplyWait wait_;
};

}  // namespace corvane::devsettings

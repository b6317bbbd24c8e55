/*
 * Asks the user for a folder, either through an installed replacement or through Qt's directory
 * dialog. The replacement is shared by the whole process and is read and written under one mutex.
 */
#include "veltro/control/folder_picker.h"

#include <QFileDialog>
#include <mutex>

#include "platform/ui/notify_message_box.h"

namespace veltro::control {
namespace {

std::mutex& picker_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Empty until SetPickFolder stores something, and storing an empty picker brings the dialog back.
FolderPicker& installed_picker() {
    static FolderPicker picker;
    return picker;
}

std::optional<std::string> dialog_picker(QWidget* owner) {
    // Offscreen and minimal platforms have nobody to answer a dialog.
    if (!platform::ui::can_show_message_boxes()) return std::nullopt;
    const QString folder = QFileDialog::getExistingDirectory(owner, QString(), QString());
    if (folder.isEmpty()) return std::nullopt;
    return folder.toStdString();
}

}  // namespace

std::optional<std::string> PickFolder(QWidget* owner) {
    FolderPicker picker;
    {
        std::lock_guard lock(picker_mutex());
        // Copied under the lock but called after it is released, so a picker waiting for an answer
        // does not block SetPickFolder.
        picker = installed_picker();
    }
    return picker ? picker(owner) : dialog_picker(owner);
}

void SetPickFolder(FolderPicker picker) {
    std::lock_guard lock(picker_mutex());
    installed_picker() = std::move(picker);
}

}  // namespace veltro::control

#include "corvane/devices/media_folder_notice.h"

#include <QStringList>

#include "corvane/lang/lang_table.h"
#include "platform/ui/notify.h"

namespace corvane::devices {

QString FolderFaultReason(const std::error_code& error) {
    // A file where the folder should be: create_directories says the name
    // exists (the file itself) or is no folder (a file among its parents).
    if (error == std::errc::file_exists || error == std::errc::not_a_directory)
        return lang::GetLangText("Down.FolderTaken");
    return QString::fromLocal8Bit(error.message().c_str());
}

void ShowFolderFaults(std::string_view text_key, const std::vector<FolderFault>& faults,
                      QWidget* parent) {
    if (faults.empty()) return;
    // The folder on a line of its own: a path does not break between words.
    QStringList lines;
    for (const FolderFault& fault : faults)
        lines << lang::GetLangText(text_key).arg(FolderFaultReason(fault.error))
              << QString::fromStdString(fault.folder.string());
    platform::ui::Notice notice;
    notice.caption = lang::GetLangTextUtf8("Main.SmallTishTitle");
    notice.text = lines.join(QLatin1Char('\n')).toStdString();
    notice.icon = platform::ui::NoticeIcon::kWarning;
    notice.parent = parent;
    platform::ui::notify(notice);
}

}  // namespace corvane::devices

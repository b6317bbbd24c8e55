#include "corvane/shell/startup/client_start.h"

#include <sys/stat.h>

#include <QApplication>
#include <QLocale>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "corvane/app/program_state.h"
#include "corvane/app/shell_state.h"
#include "corvane/config/client_settings.h"
#include "corvane/controls/label_text_access.h"
#include "corvane/controls/look.h"
#include "corvane/lang/box_words.h"
#include "corvane/lang/lang_table.h"
#include "corvane/lang/skin_folder.h"
#include "corvane/messages/push_pages.h"
#include "corvane/net/reply_file.h"
#include "corvane/shell/login/login_dialog.h"
#include "corvane/shell/main/main_window.h"
#include "corvane/shell/shell_text.h"
#include "corvane/shell/startup/abandoned_replies.h"
#include "corvane/shell/startup/first_run.h"
#include "corvane/shell/startup/quit_signals.h"
#include "corvane/shell/startup/single_instance.h"
#include "corvane/shell/startup/skin_library.h"
#include "platform/base/paths.h"
#include "platform/ui/notify.h"

namespace corvane::shell {

namespace {

// Why the data folder at `where` is unusable, in the system's language.
QString DataFolderProblem(const std::filesystem::path& where, const SingleInstance& instance) {
    struct stat st {};
    const bool there = ::lstat(where.c_str(), &st) == 0;
    if (there && S_ISLNK(st.st_mode) && ::stat(where.c_str(), &st) != 0)
        return lang::GetLangText("Start.LinkToNothing");
    if (there && ::stat(where.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        return lang::GetLangText("Start.NotAFolder");
    if (platform::paths::data_dir().empty()) {
        // The making failed: a second try tells why.
        const int error = ::mkdir(where.c_str(), 0700) == 0 ? 0 : errno;
        return lang::GetLangText("Start.CannotMake")
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
    return lang::GetLangText("Start.CannotLock")
        .arg(QString::fromLocal8Bit(std::strerror(instance.error())));
}

// The texts of the system's language, before a language is chosen.
void UseSystemLanguage() {
    lang::SetLanguageFile(platform::paths::resource(
        IsChineseLocale(QLocale::system().name().toStdString()) ? "Language\\SimpChinese.lang"
                                                                : "Language\\SimpEnglish.lang"));
}

// Says that the client cannot start with its data folder, on stderr and,
// where a screen is there, in a message box; the exit code.
int RefuseDataFolder(const SingleInstance& instance) {
    UseSystemLanguage();
    lang::SetMessageBoxWords();
    const std::filesystem::path where = platform::paths::data_dir_location();
    const QString text =
        lang::GetLangText("Start.BadDataFolder")
            .arg(QString::fromStdString(where.string()), DataFolderProblem(where, instance));
    std::fprintf(stderr, "corvane: %s\n", text.toLocal8Bit().constData());
    platform::ui::notify(text.toStdString(), lang::GetLangTextUtf8("Corvane.TOEPrompt"),
                         platform::ui::NoticeIcon::kError);
    return EXIT_FAILURE;
}

// The program's end, without waiting for the pages' workers or the
// libraries' threads to wind down: the replies still being written are
// dropped first, so none leaves its temporary file.
[[noreturn]] void EndProgram() {
    net::abandon_reply_writes();
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace

std::string ThreadsRefusedLine() {
    UseSystemLanguage();
    return "corvane: " + lang::GetLangText("Start.ThreadsRefused").toLocal8Bit().toStdString() +
           "\n";
}

int RunClient(std::vector<std::string> args) {
    // Every window, the first message box included, wears the one look.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        controls::look::Apply(*app);
    // Every label's words reach a screen reader as text, with their places.
    controls::InstallLabelTextAccess();
    // Until the main window is there, a quit ends the program at once:
    // nothing records yet.
    QuitSignals quit_signals;
    quit_signals.OnQuit(EndProgram);
    const SingleInstance instance(SingleInstance::DefaultLockFile());
    // Another client of this user runs: it is the one the person sees.
    if (instance.taken()) return 0;
    if (!instance.first()) return RefuseDataFolder(instance);
    // No other client writes replies here: what a killed one left goes.
    RemoveAbandonedReplyParts();

    std::string error;
    const config::SettingsOverrides overrides = config::take_settings_options(args, &error);
    if (!error.empty()) std::fprintf(stderr, "corvane: %s\n", error.c_str());
    const config::ClientSettings settings = config::read_settings(overrides);
    config::set_settings(settings);
    corvane::app::init_program_state(settings);

    // No language is chosen yet, so this is the key's own name.
    QCoreApplication::setOrganizationName(ShellText("Corvane.TOEPrompt"));
    RunFirstRunStep(QLocale::system().name().toStdString());
    lang::InitLanguage();
    lang::SetSkinDir(lang::SkinDirFor(lang::ReadLanType(lang::kLanTypeChinese)));
    lang::SetMessageBoxWords();

    const SkinLibrary skin(SkinLibrary::ProgramFolder());

    bool logged_in = false;
    {
        LoginDialog login;
        login.exec();
        logged_in = login.logged_in();
    }
    if (!logged_in) return 0;

    corvane::app::copy_account_values();
    // Pages of an earlier login (maybe another user's) are never shown.
    corvane::messages::ClearPushPageFolders();
    MainWindow main_window(&skin);
    // The close has stopped the recordings and released the devices, or
    // given up at its limit: the program ends then, also while a window
    // over the main window that would not close still runs its own loop.
    QObject::connect(&main_window, &MainWindow::closeFinished, &main_window, [] { EndProgram(); });
    quit_signals.OnQuit([&main_window] { main_window.Quit(); });
    main_window.exec();
    EndProgram();
}

}  // namespace corvane::shell

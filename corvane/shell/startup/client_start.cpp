#include "corvane/shell/startup/client_start.h"

#include <QApplication>
#include <QLocale>
#include <cstdio>
#include <cstdlib>

#include "corvane/app/program_state.h"
#include "corvane/app/shell_state.h"
#include "corvane/config/client_settings.h"
#include "corvane/controls/look.h"
#include "corvane/lang/box_words.h"
#include "corvane/lang/lang_table.h"
#include "corvane/lang/skin_folder.h"
#include "corvane/messages/push_pages.h"
#include "corvane/shell/login/login_dialog.h"
#include "corvane/shell/main/main_window.h"
#include "corvane/shell/shell_text.h"
#include "corvane/shell/startup/first_run.h"
#include "corvane/shell/startup/single_instance.h"
#include "corvane/shell/startup/skin_library.h"

namespace corvane::shell {

int RunClient(std::vector<std::string> args) {
    const SingleInstance instance(SingleInstance::DefaultLockFile());
    if (!instance.first()) return 0;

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
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        controls::look::Apply(*app);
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
    main_window.exec();
    // The close has stopped the recordings and released the devices, or
    // given up at its limit: the program ends now, without waiting for the
    // pages' workers or the libraries' threads to wind down.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace corvane::shell

// The initialise page: restart the device, restore its factory settings,
// format its SD card. Each button names what it does (none of it can be
// undone; the skin's picture buttons all read "OK"). Each asks first, sends
// one command on a worker (a restart may take 24 s to be answered) and says
// what came of it: 0 is success, anything else failure, except a restart or
// reset after which the device's link has gone: the device is restarting.
#pragma once

#include "corvane/devsettings/settings_page.h"

class QPushButton;

namespace corvane::devsettings {

enum class InitCommand { kRestart, kFactoryReset, kFormatSd };

// What the page says for a command's result; `link_gone` when the device no
// longer answered right after a restart or reset.
std::string_view InitResultKey(InitCommand command, int32_t result, bool link_gone);

class InitialisePage : public SettingsPage {
    Q_OBJECT
public:
    InitialisePage(SettingsContext& context, QWidget* parent);

    void Run(InitCommand command);
    QPushButton* button(InitCommand command) const {
        return buttons_[static_cast<size_t>(command)];
    }

signals:
    // The message key the page showed for a command.
    void Reported(InitCommand command, QString key);

private:
    std::array<QPushButton*, 3> buttons_{};
    bool running_ = false;
};

}  // namespace corvane::devsettings

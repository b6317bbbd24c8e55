// The base of every page of the device settings container.
//
// How a page plugs in:
//  1. Derive from SettingsPage; build the widgets in the constructor (every
//     usable control gets an accessible name; the page an object name).
//  2. Talk to the device only through `context()`: `Fetch` (read protocol
//     with retries), `Write` (write protocol; refused for the demonstration
//     account), `Call` (any other facade work on a worker). Their results
//     arrive on the GUI thread; never call the facade on the GUI thread.
//  3. Override the hooks the container calls on the GUI thread:
//     - OnConnected: the settings connection to the device is up;
//     - OnGroupOpened: the page's group button opened its group (the
//       parameter group starts its pages' reads here);
//     - OnShown: the page's sub-button (or its group) is about to show it.
//  4. Add a row for the page's slot in page_factory.cpp (MakeSettingsPage).
// Apply buttons: disable them with app::DisableWhileDemo, and keep them
// disabled until this opening's read of the page succeeded.
#pragma once

#include <QWidget>

class QLabel;

#include "corvane/devsettings/page_slots.h"
#include "corvane/devsettings/settings_context.h"

namespace corvane::devsettings {

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(PageSlot slot, SettingsContext& context, QWidget* parent);

    PageSlot slot() const { return slot_; }
    // The page's heading, above its content (kPageHeadingRect).
    QLabel* heading() const { return heading_; }

    virtual void OnConnected() {}
    virtual void OnGroupOpened() {}
    virtual void OnShown() {}

protected:
    SettingsContext& context() { return context_; }
    const SettingsDevice& device() const { return context_.device(); }

private:
    PageSlot slot_;
    SettingsContext& context_;
    QLabel* heading_ = nullptr;
};

// A slot whose page this build does not have yet: an empty page.
class EmptySettingsPage : public SettingsPage {
    Q_OBJECT
public:
    using SettingsPage::SettingsPage;
};

}  // namespace corvane::devsettings

/*
 * Gives the main window's pages their Qt identity: each constructor passes the parent on to
 * QWidget, which then owns the page, and all but the shared media browser base set a fixed object
 * name through one helper. A derived page carries its base's name by the time its own constructor
 * body runs, and can replace it there.
 */
#include "corvane/shell/pages/page_bases.h"

namespace corvane::shell {

namespace {

void Name(QWidget* page, const char* name) {
    page->setObjectName(QString::fromLatin1(name));
}

}  // namespace

NavigationBarPage::NavigationBarPage(QWidget* parent) : QWidget(parent) {
    Name(this, "navigationBar");
}
LivePanelPage::LivePanelPage(QWidget* parent) : QWidget(parent) {
    Name(this, "livePanel");
}
TopRightBarPage::TopRightBarPage(QWidget* parent) : QWidget(parent) {
    Name(this, "topRightBar");
}
ToolStripPage::ToolStripPage(QWidget* parent) : QWidget(parent) {
    Name(this, "toolStrip");
}
DeviceListPage::DeviceListPage(QWidget* parent) : QWidget(parent) {
    Name(this, "deviceListPanel");
}
// Leaves the name unset because the recordings and snapshots browsers each set their own in their
// bodies.
MediaBrowserPage::MediaBrowserPage(QWidget* parent) : QWidget(parent) {}
RecordingsBrowserPage::RecordingsBrowserPage(QWidget* parent) : MediaBrowserPage(parent) {
    Name(this, "recordingsBrowser");
}
SnapshotsBrowserPage::SnapshotsBrowserPage(QWidget* parent) : MediaBrowserPage(parent) {
    Name(this, "snapshotsBrowser");
}
SystemSettingsPage::SystemSettingsPage(QWidget* parent) : QWidget(parent) {
    Name(this, "systemSettingsPage");
}
CloudDevicePage::CloudDevicePage(QWidget* parent) : QWidget(parent) {
    Name(this, "cloudDevicePage");
}
CloudFilePage::CloudFilePage(QWidget* parent) : QWidget(parent) {
    Name(this, "cloudFilePage");
}
ChannelPickerPage::ChannelPickerPage(QWidget* parent) : QWidget(parent) {
    Name(this, "channelPicker");
}

}  // namespace corvane::shell

/*
 * Shows the device's network settings and sends the edited set back as one record. OnShown fetches
 * the exchange file, ShowNetInfo fills the controls from it, and fetched_ then lets UpdateApply
 * enable the button. Apply reads the controls in order, stops at the first bad entry with a
 * message, and writes the encoded record; applying_ blocks a second apply until the answer comes.
 * In both lists index 0 means set by hand and index 1 means DHCP, and these indexes go into the
 * record as they are.
 */
#include "corvane/devsettings/lan_page.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "corvane/app/demo_account.h"
#include "corvane/controls/png_button.h"
#include "corvane/devsettings/net_address.h"
#include "corvane/devsettings/page_widgets.h"
#include "corvane/devsettings/settings_state.h"
#include "corvane/lang/lang_table.h"

namespace corvane::devsettings {

namespace {

constexpr std::string_view kSection = "KVNetInfo";
// This table, the two below and addresses_ are all indexed by NetAddress, so a new entry needs the
// same place in each.
constexpr std::string_view kAddressKeys[kNetAddressCount] = {"cIp", "cNetMask", "cGateway", "cMDns",
                                                             "cSDns"};
constexpr std::string_view kAddressLabels[kNetAddressCount] = {
    "LocalSet.BESipaddr", "LocalSet.BESmac", "LocalSet.BESgate", "LocalSet.BESmaindns",
    "LocalSet.BESbeidns"};
constexpr const char* kAddressNames[kNetAddressCount] = {"ipAddress", "netMask", "gateway",
                                                         "mainDns", "secondDns"};
// What a missing integer reads as (neither list's first entry).
constexpr int32_t kMissingType = 100;
constexpr int kLabelX = 60;
constexpr int kFieldX = 230;
constexpr int kFieldWidth = 200;
constexpr int kTop = 40;
constexpr int kRow = 40;

}  // namespace

LanSettingsPage::LanSettingsPage(SettingsContext& context, QWidget* parent)
    : SettingsPage(PageSlot::kLan, context, parent) {
    int y = kTop;
    PageLabel(this, "LocalSet.BESiptype", kLabelX, y, 160);
    ip_type_ = PageCombo(this, "LocalSet.BESiptype", "ipType", kFieldX, y, kFieldWidth);
    ip_type_->addItem(lang::GetLangText("LocalSet.BTTgip"));
    ip_type_->addItem(lang::GetLangText("LocalSet.BTTdip"));
    for (size_t i = 0; i < kNetAddressCount; ++i) {
        // The DNS type list takes a row of its own just before the first DNS field. With it and
        // the five address rows, y goes from 40 to 280, which puts the port at 320 and the button
        // at 380.
        if (i == kMainDns) {
            y += kRow;
            PageLabel(this, "LocalSet.BESdnstype", kLabelX, y, 160);
            dns_type_ = PageCombo(this, "LocalSet.BESdnstype", "dnsType", kFieldX, y, kFieldWidth);
            dns_type_->addItem(lang::GetLangText("LocalSet.BTTsddns"));
            dns_type_->addItem(lang::GetLangText("LocalSet.BTTdhcp"));
        }
        y += kRow;
        PageLabel(this, kAddressLabels[i], kLabelX, y, 160);
        addresses_[i] =
            PageEdit(this, kAddressLabels[i], kAddressNames[i], kFieldX, y, kFieldWidth);
        addresses_[i]->setMaxLength(static_cast<int>(kAddressTextMax));
    }
    y += kRow;
    PageLabel(this, "LocalSet.BEShttpport", kLabelX, y, 160);
    port_ = PageEdit(this, "LocalSet.BEShttpport", "httpPort", kFieldX, y, kFieldWidth);
    port_->setMaxLength(5);
    PageLabel(this, "Down.Scope", kFieldX + kFieldWidth + 10, y, 120);
    apply_ = PageButton(this, "\\DownPic\\Using.png", "LocalSet.BESapp", "lanApply", kFieldX,
                        y + kRow + 20);
    ip_type_->setCurrentIndex(0);
    dns_type_->setCurrentIndex(0);
    // activated comes only from the person's choice, not from setCurrentIndex, which is why
    // ShowNetInfo updates the fields itself.
    connect(ip_type_, &QComboBox::activated, this, &LanSettingsPage::UpdateAddressFields);
    connect(dns_type_, &QComboBox::activated, this, &LanSettingsPage::UpdateAddressFields);
    connect(apply_, &QPushButton::clicked, this, &LanSettingsPage::Apply);
    // Nothing read yet: the page shows what a missing file gives.
    ShowNetInfo(platform::ini::IniDocument());
    UpdateApply();
}

void LanSettingsPage::OnShown() {
    // A read goes out only while one is pending and none is running. The flag drops when the fetch
    // ends, answered or not, so showing the page again does not read again until the flag is set
    // anew.
    if (!g_netReadPending || context().FetchRunning(ExchangeFile::kNetInfo)) return;
    context().Fetch(ExchangeFile::kNetInfo, kNetFetchRetries, [this](const ReadOutcome& read) {
        g_netReadPending = 0;
        if (!read.answered) return;
        ShowNetInfo(read.doc);
        fetched_ = true;
        UpdateApply();
    });
}

void LanSettingsPage::ShowNetInfo(const platform::ini::IniDocument& doc) {
    auto number = [&](std::string_view key) {
        const std::optional<std::string> v = doc.get(kSection, key);
        return v && !v->empty() ? platform::ini::parse_profile_int(*v) : kMissingType;
    };
    // Any number but 0 selects DHCP: a stored 1 does, and so does a missing or empty key, which
    // reads as 100.
    ip_type_->setCurrentIndex(number("IpType") == 0 ? 0 : 1);
    dns_type_->setCurrentIndex(number("DnsType") == 0 ? 0 : 1);
    for (size_t i = 0; i < kNetAddressCount; ++i) {
        addresses_[i]->setText(
            QString::fromStdString(ShownAddress(doc.get(kSection, kAddressKeys[i]).value_or(""))));
    }
    port_->setText(QString::fromStdString(doc.get(kSection, "chttpPort").value_or("")));
    UpdateAddressFields();
}

void LanSettingsPage::UpdateAddressFields() {
    // What DHCP gives cannot be typed: the address, mask and gateway under a
    // DHCP address, the DNS servers too when they come from DHCP. A fixed
    // address needs every field, whatever the DNS type says.
    const bool fixed = ip_type_->currentIndex() == 0;
    const bool dns_by_hand = fixed || dns_type_->currentIndex() == 0;
    for (NetAddress a : {kIp, kNetMask, kGateway})
        addresses_[a]->setEnabled(fixed);
    addresses_[kMainDns]->setEnabled(dns_by_hand);
    addresses_[kSecondDns]->setEnabled(dns_by_hand);
}

void LanSettingsPage::UpdateApply() {
    apply_->setEnabled(fetched_ && !applying_ && !app::ChangesRefused());
}

void LanSettingsPage::Apply() {
    // Repeats the conditions of UpdateApply because Apply is public and can be called without the
    // button.
    if (!fetched_ || applying_ || app::ChangesRefused()) return;
    NetSettings s;
    // currentIndex is -1 when nothing is selected, and the cast alone would turn that into 65535.
    s.ip_type = static_cast<uint16_t>(std::max(ip_type_->currentIndex(), 0));
    s.dns_type = static_cast<uint16_t>(std::max(dns_type_->currentIndex(), 0));
    for (size_t i = 0; i < kNetAddressCount; ++i) {
        const std::optional<std::string> a =
            CanonicalAddress(addresses_[i]->text().trimmed().toStdString());
        if (!a || (i == kNetMask && !IsNetMask(*a))) {
            PageNotice(i == kNetMask ? "LocalSet.BadMask" : "LocalSet.BadAddress", this);
            addresses_[i]->setFocus();
            return;
        }
        s.addresses[i] = *a;
    }
    const std::optional<uint16_t> port = ParseHttpPort(port_->text().trimmed().toStdString());
    if (!port) {
        PageNotice("LocalSet.BadPort", this);
        port_->setFocus();
        return;
    }
    s.http_port = *port;
    const std::optional<Bytes> record = EncodeNetInfo(s);
    if (!record) return;
    // The return value of Write decides whether the button stays blocked, so the answer has to
    // arrive after Write returns: an earlier one would clear the flag only for a true result to
    // set it again.
    applying_ = context().Write(RecordSetter::kNetInfo, *record, [this](int32_t result) {
        applying_ = false;
        UpdateApply();
        PageNotice(result == kWriteDone ? "InitSet.BTTsetsuc" : "InitSet.BTTsetfail", this);
        emit Applied(result);
    });
    UpdateApply();
}

}  // namespace corvane::devsettings

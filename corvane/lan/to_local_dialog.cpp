/*
 * Lets the user edit proposed network settings and sends them to the selected device without
 * blocking the window. Showing the dialog refills the fields; Apply copies them into a record and
 * starts a worker; the worker posts its result back to the GUI thread, where Finished joins it and
 * tells the user. The worker thread object doubles as the busy flag: while it is joinable, no
 * second command starts.
 */
#include "corvane/lan/to_local_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cstring>

#include "corvane/app/program_state.h"
#include "corvane/app/thread_start.h"
#include "corvane/lan/lan_address.h"
#include "corvane/lan/local_network.h"
#include "corvane/lang/lang_table.h"
#include "corvane/shell/notice.h"

namespace corvane::lan {

namespace {

// The index order (address, netmask, gateway, first and second DNS) is shared by the names below,
// fields_, Refill and Apply; change them together.
constexpr const char* kFieldLabels[5] = {"LocalSet.BESipaddr", "LocalSet.BESmac",
                                         "LocalSet.BESgate", "LocalSet.BESmaindns",
                                         "LocalSet.BESbeidns"};
constexpr const char* kFieldNames[5] = {"address", "netmask", "gateway", "firstDns", "secondDns"};

QString Text(const char* key) {
    return lang::GetLangText(key);
}

void CopyField(char (&to)[16], const QString& text) {
    const QByteArray bytes = text.toLatin1();
    const size_t n = std::min<size_t>(static_cast<size_t>(bytes.size()), sizeof to - 1);
    std::memset(to, 0, sizeof to);
    std::memcpy(to, bytes.constData(), n);
}

}  // namespace

ToLocalDialog::ToLocalDialog(QWidget* parent, std::function<std::optional<LanTarget>()> selected)
    : QDialog(parent), selected_(std::move(selected)) {
    setObjectName("lanAddressDialog");
    setWindowTitle(Text("Local.Title"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(Text("Local.SmallTitle"), this);
    // Keeps markup characters in a language file's text from being shown as rich text.
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    auto* form = new QFormLayout();
    layout->addLayout(form);

    address_type_ = new QComboBox(this);
    address_type_->setObjectName("addressType");
    // The order matters: index 0 is read as a fixed address and index 1 as DHCP.
    address_type_->addItem(Text("LocalSet.BTTgip"));
    address_type_->addItem(Text("LocalSet.BTTdip"));
    address_type_->setAccessibleName(Text("LocalSet.BESiptype"));
    form->addRow(Text("LocalSet.BESiptype"), address_type_);

    const QRegularExpression dotted(
        R"(^((25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)\.){3}(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)$)");
    for (int i = 0; i < 5; ++i) {
        fields_[i] = new QLineEdit(this);
        fields_[i]->setObjectName(kFieldNames[i]);
        fields_[i]->setValidator(new QRegularExpressionValidator(dotted, fields_[i]));
        fields_[i]->setAccessibleName(Text(kFieldLabels[i]));
        // Puts the DNS type row just above the two DNS fields it governs.
        if (i == 3) {
            dns_type_ = new QComboBox(this);
            dns_type_->setObjectName("dnsType");
            dns_type_->addItem(Text("LocalSet.BTTsddns"));
            dns_type_->addItem(Text("LocalSet.BTTdhcp"));
            dns_type_->setAccessibleName(Text("LocalSet.BESdnstype"));
            form->addRow(Text("LocalSet.BESdnstype"), dns_type_);
        }
        form->addRow(Text(kFieldLabels[i]), fields_[i]);
    }

    auto* buttons = new QHBoxLayout();
    apply_ = new QPushButton(Text("Local.Apply"), this);
    apply_->setObjectName("apply");
    cancel_ = new QPushButton(Text("Local.Cancel"), this);
    cancel_->setObjectName("cancel");
    buttons->addStretch();
    buttons->addWidget(apply_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    // Connected only now: adding the first item to a combo box already changes its index, and
    // UpdateEnabled would then use widgets not yet made.
    connect(address_type_, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
    connect(dns_type_, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
    connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

ToLocalDialog::~ToLocalDialog() {
    // The command is bounded (lan_address.h), so this wait is too.
    if (worker_.joinable()) worker_.join();
}

void ToLocalDialog::showEvent(QShowEvent* event) {
    Refill();
    QDialog::showEvent(event);
}

void ToLocalDialog::Refill() {
    address_type_->setCurrentIndex(0);
    dns_type_->setCurrentIndex(0);
    const ProposedAddress p = ProposeAddressFromComputer();
    const std::string* values[5] = {&p.address, &p.netmask, &p.gateway, &p.first_dns,
                                    &p.second_dns};
    for (int i = 0; i < 5; ++i)
        fields_[i]->setText(QString::fromStdString(*values[i]));
    // Called explicitly, because setting an index that is already 0 emits no signal.
    UpdateEnabled();
}

void ToLocalDialog::UpdateEnabled() {
    const bool fixed_address = address_type_->currentIndex() == 0;
    for (int i = 0; i < 3; ++i)
        fields_[i]->setEnabled(fixed_address);
    const bool fixed_dns = dns_type_->currentIndex() == 0;
    for (int i = 3; i < 5; ++i)
        fields_[i]->setEnabled(fixed_dns);
    // joinable() stays true after the thread's function has returned, until Finished joins it, so
    // Apply cannot come back too early.
    apply_->setEnabled(app::g_demoAccount.load() == 0 && !worker_.joinable());
}

void ToLocalDialog::Apply() {
    if (worker_.joinable()) return;
    // Asked at the moment of the click, so the selection current then is the one used.
    const std::optional<LanTarget> target = selected_ ? selected_() : std::nullopt;
    if (!target) {
        shell::ShowInfoNotice("Local.SetFaily", this);
        return;
    }
    LanAddressRecord record{};
    // Disabled fields are sent all the same: the device ignores them with DHCP.
    CopyField(record.address, fields_[0]->text());
    CopyField(record.netmask, fields_[1]->text());
    CopyField(record.gateway, fields_[2]->text());
    CopyField(record.first_dns, fields_[3]->text());
    CopyField(record.second_dns, fields_[4]->text());
    record.dhcp = address_type_->currentIndex() == 1 ? 1 : 0;
    LanAddressOptions options;
    // May be empty; then only a reply naming the serial is accepted.
    options.device_address = target->address;
    apply_->setEnabled(false);
    QPointer<ToLocalDialog> self(this);
    const bool started =
        app::StartThread(worker_, [self, record, serial = target->serial, options] {
            const int32_t result = LanSetNetParams(record, serial, options);
            // Widgets may be used only on the GUI thread, so the result is queued there; the
            // pointer is checked again when the call runs.
            QMetaObject::invokeMethod(
                self.data(),
                [self, result] {
                    if (self) self->Finished(result);
                },
                Qt::QueuedConnection);
        });
    // Refused: nothing was sent.
    if (!started) Finished(0);
}

void ToLocalDialog::Finished(int result) {
    // Must come before UpdateEnabled, which keeps Apply disabled while the thread is joinable. The
    // wait is short, as posting the result is the worker's last step.
    if (worker_.joinable()) worker_.join();
    UpdateEnabled();
    shell::ShowInfoNotice(result == 1 ? "Local.SetSuccessful" : "Local.SetFaily", this);
    emit Applied(result);
}

}  // namespace corvane::lan

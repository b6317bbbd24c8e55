/*
 * Runs the page as two round trips between the GUI thread and workers. Refresh starts ScanWifi on
 * a worker, and its result comes back as a queued call to OnScan, which fills the list and picks
 * the current network. Apply builds a record from the choice and the key, a worker passes it to
 * the device's `send`, and OnSent reports the result. Workers get copies of what they need and
 * leave widgets and members to the GUI thread. SetDevice must come first, since refresh and OK
 * start disabled.
 */
#include "corvane/devsettings/wireless_page.h"

#include <sys/socket.h>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "corvane/app/demo_account.h"
#include "corvane/devsettings/page_widgets.h"
#include "corvane/devsettings/wifi_item_delegate.h"
#include "corvane/lan/ctp_command.h"
#include "corvane/lang/lang_table.h"
#include "platform/ui/notify.h"

namespace corvane::devsettings {

namespace net = platform::net;

namespace {
// The send's result when no thread could be had for it.
constexpr int32_t kNotSent = -1;
}  // namespace

std::vector<WifiNetwork> ScanWifi(const std::string& host, uint16_t port) {
    const auto ip = net::resolve_ipv4(host);
    if (!ip || port == 0) return {};
    net::Socket socket = net::tcp_socket();
    if (!socket.valid() ||
        net::connect_with_timeout(socket, net::Endpoint{*ip, port}, lan::kCtpCommandTimeoutMs) != 0)
        return {};
    // Serves as request body and reply in turn: left empty, it sends the command without a body.
    std::string text;
    const int32_t status = lan::CtpSendCommand(socket, text);
    ::shutdown(socket.fd(), SHUT_RDWR);
    if (status != 0) return {};
    return ParseWifiLines(text);
}

// The returned function keeps the bare pointer, so the connection must outlive its calls.
std::function<int32_t(const WirelessNicSettings&)> SendOverCtp(CtpConnection* connection) {
    return [connection](const WirelessNicSettings& s) {
        const CtpWirelessNicInfo info = ToCtpWirelessNic(s);
        return CTPSetWirelessNICInfo(connection, &info);
    };
}

WirelessPage::WirelessPage(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("wirelessPage"));
    setWindowTitle(lang::GetLangText("SetWNIC.FOFsetWtext"));
    resize(360, 170);
    MakeKeyLabel(this, "SetWNIC.FOTwxwl", {15, 20, 90, 20}, "wifiListLabel");
    list_ = new QComboBox(this);
    list_->setObjectName(QStringLiteral("wifiList"));
    list_->setGeometry(110, 15, 160, 28);
    NameByKey(list_, "SetWNIC.FOTwxwl");
    // setItemDelegate does not take ownership; as a child of list_ the delegate is deleted with
    // it.
    list_->setItemDelegate(new WifiItemDelegate(list_));
    refresh_ = new QPushButton(lang::GetLangText("SetWNIC.FOFrefresh"), this);
    refresh_->setObjectName(QStringLiteral("wifiRefresh"));
    refresh_->setGeometry(280, 15, 70, 28);
    MakeKeyLabel(this, "SetWNIC.FOTmm", {15, 60, 90, 20}, "wifiKeyLabel");
    key_ = new QLineEdit(this);
    key_->setObjectName(QStringLiteral("wifiKey"));
    key_->setGeometry(110, 56, 160, 26);
    // The key is a secret: never shown as typed.
    key_->setEchoMode(QLineEdit::Password);
    NameByKey(key_, "SetWNIC.FOTmm");
    ok_ = new QPushButton(lang::GetLangText("SetWNIC.FOFbtnOk"), this);
    ok_->setObjectName(QStringLiteral("wifiOk"));
    ok_->setGeometry(110, 115, 75, 28);
    cancel_ = new QPushButton(lang::GetLangText("SetWNIC.FOFbtnCancel"), this);
    cancel_->setObjectName(QStringLiteral("wifiCancel"));
    cancel_->setGeometry(195, 115, 75, 28);
    refresh_->setEnabled(false);
    ok_->setEnabled(false);
    ok_->setAutoDefault(false);
    refresh_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    connect(refresh_, &QPushButton::clicked, this, &WirelessPage::Refresh);
    connect(ok_, &QPushButton::clicked, this, &WirelessPage::Apply);
    // Cancel also ends with Accepted, so the dialog's result does not tell whether settings were
    // sent; ApplyDone does.
    connect(cancel_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(list_, &QComboBox::currentIndexChanged, this, &WirelessPage::OnSelection);
}

WirelessPage::~WirelessPage() = default;

void WirelessPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void WirelessPage::SetDevice(WirelessDevice device) {
    device_ = std::move(device);
    refresh_->setEnabled(true);
    ok_->setEnabled(!app::ChangesRefused());
}

void WirelessPage::Refresh() {
    list_->clear();
    networks_.clear();
    // Tags this scan: if a second Refresh makes the count 2, the result tagged 1 is dropped in
    // OnScan without a ScanDone.
    const uint64_t generation = ++scan_generation_;
    const std::string host = device_.host;
    const uint16_t port = device_.ctp_port;
    const bool started = workers_.Start([this, generation, host, port] {
        std::vector<WifiNetwork> found = ScanWifi(host, port);
        // Hands the result to the GUI thread. `this` stays valid while the worker runs, because
        // workers_ is joined before the page's other members are destroyed.
        QMetaObject::invokeMethod(
            this, [this, generation, found = std::move(found)] { OnScan(generation, found); },
            Qt::QueuedConnection);
    });
    // Refused: a scan that found nothing.
    if (!started) OnScan(generation, {});
}

void WirelessPage::OnScan(uint64_t generation, const std::vector<WifiNetwork>& networks) {
    if (generation != scan_generation_) return;
    networks_ = networks;
    // Filling the list would otherwise fire OnSelection on half-built rows; it is called once by
    // hand below instead.
    const QSignalBlocker block(list_);
    list_->clear();
    for (size_t i = 0; i < networks_.size(); ++i) {
        // The item keeps its index in networks_ because sorting moves the rows: for "b", "a" the
        // first row becomes "a" with index 1.
        list_->addItem(QString::fromStdString(networks_[i].name), static_cast<int>(i));
        list_->setItemData(list_->count() - 1, SignalIconId(networks_[i].signal), kSignalIconRole);
    }
    // The list is sorted by name, as the device's networks are shown.
    list_->model()->sort(0);
    int chosen = -1;
    const QString ssid = QString::fromStdString(device_.current.ssid);
    // A matching start is enough, so an ssid cut to 47 characters still finds its longer name. The
    // first match in sorted order wins; with none the index stays -1 and nothing is selected.
    for (int i = 0; i < list_->count() && chosen < 0; ++i)
        if (list_->itemText(i).startsWith(ssid, Qt::CaseInsensitive)) chosen = i;
    list_->setCurrentIndex(chosen);
    OnSelection();
    emit ScanDone(static_cast<int>(networks_.size()));
}

std::optional<WifiNetwork> WirelessPage::Chosen() const {
    const int i = list_->currentIndex();
    if (i < 0) return std::nullopt;
    const int index = list_->itemData(i).toInt();
    if (index < 0 || static_cast<size_t>(index) >= networks_.size()) return std::nullopt;
    return networks_[static_cast<size_t>(index)];
}

void WirelessPage::OnSelection() {
    const auto n = Chosen();
    key_->setEnabled(n && n->secured != 0);
}

void WirelessPage::Apply() {
    // SetDevice may enable OK again while a send runs, so sending_ is tested here and not left to
    // the button.
    if (app::ChangesRefused() || sending_ || !device_.send) return;
    const auto network = Chosen();
    const std::string key = key_->text().toStdString();
    const std::string name = network ? network->name : std::string();
    // Checked before anything changes, so a refused text leaves the current settings as they were.
    if (!SafeDeviceText(key) || !SafeDeviceText(name)) {
        platform::ui::notify(lang::GetLangTextUtf8("SetWNIC.SetFail"));
        return;
    }
    const WirelessNicSettings settings = WirelessSettingsFor(device_.current, network, name, key);
    device_.current = settings;
    // Set before the start, because OnSent, which clears it, is called directly when no worker can
    // be had.
    sending_ = true;
    ok_->setEnabled(false);
    auto send = device_.send;
    const bool started = workers_.Start([this, send, settings] {
        const int32_t result = send(settings);
        QMetaObject::invokeMethod(
            this, [this, result] { OnSent(result); }, Qt::QueuedConnection);
    });
    if (!started) OnSent(kNotSent);
}

void WirelessPage::OnSent(int32_t result) {
    sending_ = false;
    ok_->setEnabled(!app::ChangesRefused());
    platform::ui::Notice notice;
    notice.text = lang::GetLangTextUtf8(result == 0 ? "SetWNIC.SetSucess" : "SetWNIC.SetFail");
    notice.parent = this;
    platform::ui::notify(notice);
    emit ApplyDone(result);
    // A failure leaves the page open, with the choice and key still in place.
    if (result == 0) done(QDialog::Accepted);
}

}  // namespace corvane::devsettings

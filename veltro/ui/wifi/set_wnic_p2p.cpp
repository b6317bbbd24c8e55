/*
 * Lets the user pick an access point and a key, and sends them to a device over a P2P connection.
 * The link is opened first, by ConnectForWifi or by ConnectWifiLink and AdoptLink; the first show
 * then reads the device's setting, and a short timer later requests the list. Device calls made by
 * the open dialog go through RunOnWorker, one at a time: the work runs on a thread and touches
 * just conn_ and shared buffers, and the finish runs on the GUI thread, where widgets and setting_
 * are used. The key is wiped from the dialog when it closes.
 */
#include "veltro/ui/wifi/set_wnic_p2p.h"

#include <string.h>

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include "platform/base/thread_start.h"
#include "platform/ui/notify.h"
#include "veltro/control/language_text.h"
#include "veltro/ui/wifi/ap_item_delegate.h"

namespace veltro {

namespace {

QString lang(const char* key) {
    return QString::fromStdString(control::GetLangText(key));
}

// An information box over `parent`.
void notice_over(QWidget* parent, const char* text) {
    platform::ui::Notice n;
    n.text = text;
    n.icon = platform::ui::NoticeIcon::kInformation;
    n.parent = parent;
    platform::ui::notify(n);
}

QString name_text(const std::string& bytes) {
    // Bytes that are not valid UTF-8 become replacement characters. That affects the display
    // alone, since access_points_ keeps the raw name for sending.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

CSetWNICP2P::CSetWNICP2P(uint32_t, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("WIFI"));
    auto* name_label = new QLabel(QStringLiteral("WIFI(&N):"), this);
    name_label->setTextFormat(Qt::PlainText);
    ap_list_ = new QComboBox(this);
    ap_list_->setObjectName(QStringLiteral("ap_list"));
    auto* view = new QListView(ap_list_);
    view->setItemDelegate(new ApItemDelegate(view));
    ap_list_->setView(view);
    // The view's delegate paints the open list; this one is for the combo box itself.
    ap_list_->setItemDelegate(new ApItemDelegate(ap_list_));
    name_label->setBuddy(ap_list_);
    refresh_ = new QPushButton(QStringLiteral("Refresh(&F)"), this);
    key_label_ = new QLabel(QStringLiteral("Password(&P):"), this);
    key_label_->setTextFormat(Qt::PlainText);
    key_edit_ = new QLineEdit(this);
    // The key is a secret: never shown in clear.
    key_edit_->setEchoMode(QLineEdit::Password);
    key_edit_->setMaxLength(static_cast<int>(kWifiTextBytes));
    key_label_->setBuddy(key_edit_);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(name_label, 0, 0);
    grid->addWidget(ap_list_, 0, 1);
    grid->addWidget(refresh_, 0, 2);
    grid->addWidget(key_label_, 1, 0);
    grid->addWidget(key_edit_, 1, 1, 1, 2);
    grid->addWidget(ok_, 2, 1);
    grid->addWidget(cancel_, 2, 2);

    refresh_timer_.setSingleShot(true);
    connect(&refresh_timer_, &QTimer::timeout, this, [this] { Refresh(); });
    connect(refresh_, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(ok_, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { done(1); });
    connect(ap_list_, &QComboBox::currentIndexChanged, this,
            [this](int index) { OnSelectionChanged(index); });
    // textEdited fires for the user's typing but not for setText, so filling in the stored key
    // does not count as a change.
    connect(key_edit_, &QLineEdit::textEdited, this, [this] { changed_ = true; });
}

CSetWNICP2P::~CSetWNICP2P() {
    CloseLink();
    // The worker's code uses this dialog, so the thread must have ended before the members go. A
    // finish it has posted but not yet run is dropped by Qt along with the dialog.
    JoinWorker();
    WipeKey();
}

// Uses no dialog state, so it can be called before a dialog exists; the result is handed over
// later through AdoptLink.
WifiLink ConnectWifiLink(const std::string& server_host, const std::string& device_id,
                         const std::string& user, const std::string& password) {
    WifiLink link;
    const WifiLinkChoice choice = ChooseWifiLinkType(device_id);
    P2pConnection* conn = nullptr;
    const int32_t r = KVP2pConnCreate(server_host.c_str(), choice.serial.c_str(), user.c_str(),
                                      password.c_str(), &conn, choice.link_type);
    // Stored before the check, so that the reset below also covers a connection that came back
    // together with an error code.
    link.conn.reset(conn);
    if (r != 0 || conn == nullptr) {
        link.conn.reset();
        // A result of 0 with a null connection must not look like success, so it becomes
        // KVP2P_ERR_LINK_BROKEN.
        link.result = r != 0 ? r : KVP2P_ERR_LINK_BROKEN;
        return link;
    }
    link.result = 0;
    // Failing to read the setting does not fail the link: result stays 0 and only setting_read
    // tells.
    link.setting_read = KVP2pCmdGetWifi(conn, &link.setting) == 0;
    return link;
}

int32_t CSetWNICP2P::ConnectForWifi(const std::string& server_host, const std::string& device_id,
                                    const std::string& user, const std::string& password) {
    // The old connection is closed before the new one is opened, even if opening then fails. The
    // second CloseLink, in AdoptLink, finds null and does nothing.
    CloseLink();
    return AdoptLink(ConnectWifiLink(server_host, device_id, user, password));
}

int32_t CSetWNICP2P::AdoptLink(WifiLink link) {
    CloseLink();
    if (link.result != 0 || !link.conn)
        return link.result != 0 ? link.result : KVP2P_ERR_LINK_BROKEN;
    setting_ = link.setting;
    setting_read_ = link.setting_read;
    // Ownership passes from the link to conn_, and from here on CloseLink destroys the connection.
    conn_ = link.conn.release();
    return 0;
}

void CSetWNICP2P::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog gets a show event each time it is shown, so the flag limits the set-up to the
    // first.
    if (!initialised_) {
        initialised_ = true;
        Initialise();
    }
}

void CSetWNICP2P::Initialise() {
    ok_->setText(lang("WIFI.SURE"));
    cancel_->setText(lang("WIFI.CANCEL"));
    refresh_->setText(lang("WIFI.REFRESH"));
    key_label_->setText(lang("WIFI.PWD"));
    changed_ = false;
    raise();
    activateWindow();
    // The worker fills these buffers, not members. The shared pointers keep them alive until the
    // finish has run, or until it is dropped.
    auto read = std::make_shared<_tagWifiSetting>();
    auto ok = std::make_shared<bool>(false);
    RunOnWorker(
        [this, read, ok] {
            if (P2pConnection* conn = conn_.load()) *ok = KVP2pCmdGetWifi(conn, read.get()) == 0;
        },
        [this, read, ok] {
            if (*ok) {
                setting_ = *read;
                setting_read_ = true;
                key_edit_->setText(name_text(WifiText(setting_.key)));
                // The list is requested only after the setting has arrived, because
                // ShowAccessPoints uses its ssid to select the current network. If the read fails,
                // the user can still press Refresh.
                refresh_timer_.start(kWifiRefreshDelayMs);
            }
            // Runs whether or not the read worked, as this copy may hold the key as well.
            explicit_bzero(read.get(), sizeof *read);
        });
}

void CSetWNICP2P::Refresh() {
    auto answer = std::make_shared<std::vector<uint8_t>>(kApListBytes);
    auto ok = std::make_shared<bool>(false);
    const bool started = RunOnWorker(
        [this, answer, ok] {
            P2pConnection* conn = conn_.load();
            if (conn == nullptr) return;
            // Goes in as the size of the buffer and comes back as the size of the answer; the min
            // below keeps a larger value from growing the buffer past kApListBytes.
            unsigned int length = static_cast<unsigned int>(answer->size());
            *ok = KVP2pCmdListWifiAp(conn, reinterpret_cast<CmdListWifiApResp*>(answer->data()),
                                     &length) == 0;
            answer->resize(std::min<size_t>(length, kApListBytes));
        },
        [this, answer, ok] {
            QApplication::restoreOverrideCursor();
            // A failed request leaves the list empty.
            ShowAccessPoints(*ok ? std::span<const uint8_t>(*answer) : std::span<const uint8_t>());
        });
    // The finish is always queued, so it cannot run before this block, however fast the worker is;
    // the busy cursor is therefore set before it is restored. When another job is running, the
    // list and cursor stay as they are.
    if (started) {
        ap_list_->clear();
        QApplication::setOverrideCursor(Qt::BusyCursor);
    }
}

void CSetWNICP2P::ShowAccessPoints(std::span<const uint8_t> answer) {
    // Filling the list is not a choice by the user. With the signals blocked, OnSelectionChanged
    // does not set changed_, which is why UpdateKeyBox is called directly at the end.
    const QSignalBlocker block(ap_list_);
    ap_list_->clear();
    access_points_ = ParseAccessPoints(answer);
    for (size_t i = 0; i < access_points_.size(); ++i) {
        const AccessPoint& ap = access_points_[i];
        // Each row carries its index in access_points_; UpdateKeyBox and OnOk look the record up
        // through it.
        ap_list_->addItem(name_text(ap.name), static_cast<int>(i));
        const int row = ap_list_->count() - 1;
        ap_list_->setItemData(row, ap.security, kApSecurityRole);
        ap_list_->setItemData(row, ap.signal, kApSignalRole);
    }
    const QString current = name_text(WifiText(setting_.ssid));
    // Picks the first row whose name begins with the current ssid. An empty ssid is kept out
    // because every name begins with it; -1 leaves nothing selected.
    const int match = current.isEmpty() ? -1 : ap_list_->findText(current, Qt::MatchStartsWith);
    ap_list_->setCurrentIndex(match);
    UpdateKeyBox();
}

void CSetWNICP2P::UpdateKeyBox() {
    const int row = ap_list_->currentIndex();
    bool secured = false;
    if (row >= 0) {
        const int at = ap_list_->itemData(row).toInt();
        secured = at >= 0 && static_cast<size_t>(at) < access_points_.size() &&
                  access_points_[static_cast<size_t>(at)].security != 0;
    }
    // The box is open only for a selected network whose security is not 0. Disabling it keeps the
    // text that is in it.
    key_edit_->setEnabled(secured);
}

void CSetWNICP2P::OnSelectionChanged(int) {
    UpdateKeyBox();
    changed_ = true;
}

void CSetWNICP2P::OnOk() {
    const int row = ap_list_->currentIndex();
    if (row < 0) return;
    const int at = ap_list_->itemData(row).toInt();
    if (at < 0 || static_cast<size_t>(at) >= access_points_.size()) return;
    const AccessPoint& ap = access_points_[static_cast<size_t>(at)];
    // Starts from the setting read earlier, so fields other than ssid, security and key go back as
    // they came.
    auto chosen = std::make_shared<_tagWifiSetting>(setting_);
    // The name as the device sent it, so a name in another encoding goes
    // back byte for byte.
    PutWifiText(chosen->ssid, ap.name);
    chosen->security = ap.security;
    const QByteArray key = key_edit_->text().toUtf8();
    PutWifiText(chosen->key, std::string_view(key.constData(), static_cast<size_t>(key.size())));
    // Stays -1 if there is no connection or no thread could be started, so both cases end in the
    // failure notice.
    auto result = std::make_shared<int>(-1);
    RunOnWorker(
        [this, chosen, result] {
            if (P2pConnection* conn = conn_.load()) *result = KVP2pCmdSetWifi(conn, chosen.get());
        },
        [this, chosen, result] {
            // Wiped before the result is looked at, so the key's copy is gone on both paths. After
            // a failure the dialog stays open for another try.
            explicit_bzero(chosen.get(), sizeof *chosen);
            if (*result != 0) {
                notice_over(this, "sorry!");
                return;
            }
            changed_ = false;
            notice_over(this, "ok");
            done(1);
        });
}

// Returns false, without calling anything, while a job is running. True means that finish will be
// queued to the GUI thread, even if no thread could be started; callers must let their result
// holders start out as failed.
bool CSetWNICP2P::RunOnWorker(std::function<void()> work, std::function<void()> finish) {
    if (busy_) return false;
    // busy_ is false, so the last job's finish has run and its thread has nothing left to do; this
    // join is short. The thread must be joined before worker_ takes a new one.
    JoinWorker();
    busy_ = true;
    refresh_->setEnabled(false);
    ok_->setEnabled(false);
    auto finish_here = [this, finish = std::move(finish)] {
        // Cleared before finish is called, so a finish may start the next job itself.
        busy_ = false;
        refresh_->setEnabled(true);
        ok_->setEnabled(true);
        finish();
    };
    // finish_here is copied into the thread's function, not moved, because the original is still
    // needed below if the thread is refused.
    if (platform::TryStartThread(worker_, [this, work = std::move(work), finish_here]() mutable {
            work();
            // Dropped by Qt when the dialog is gone before it runs.
            QMetaObject::invokeMethod(this, std::move(finish_here), Qt::QueuedConnection);
        })) {
        return true;
    }
    // Refused a thread, the work failed as when the device does not answer;
    // the finish says so after the caller's own steps, as it would.
    QMetaObject::invokeMethod(this, std::move(finish_here), Qt::QueuedConnection);
    return true;
}

void CSetWNICP2P::JoinWorker() {
    if (worker_.joinable()) worker_.join();
}

void CSetWNICP2P::CloseLink() {
    // The exchange empties conn_ in one step, so a second call finds null and the connection is
    // destroyed once.
    if (P2pConnection* conn = conn_.exchange(nullptr)) KVP2pConnDestroy(conn);
}

void CSetWNICP2P::WipeKey() {
    // explicit_bzero is used because the compiler may drop a plain memset whose result is not read
    // again.
    explicit_bzero(&setting_, sizeof setting_);
    key_edit_->clear();
}

// Cancel and a successful OK both call this, and so does QDialog for Escape, so the timer and the
// key are dealt with on each of these ways out.
void CSetWNICP2P::done(int result) {
    refresh_timer_.stop();
    WipeKey();
    QDialog::done(result);
}

}  // namespace veltro

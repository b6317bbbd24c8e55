/*
 * Lays out and switches two message views: the outer widget shows the alarm messages itself and
 * holds the system viewer as a child over the same area. Each has its own MessagePager, which
 * keeps the page state; the code here places the pager's widgets on resize and shows or hides the
 * alarm ones with the tabs. A tab click first asks the program's download, if there is one, to
 * start, then swaps the visible set. Pages that arrive later reach the pagers by signal, not
 * through these classes.
 */
#include "corvane/messages/message_viewers.h"

#include <QKeyEvent>
#include <QPainter>

#include "corvane/app/program_state.h"
#include "corvane/config/client_settings.h"
#include "corvane/lang/lang_table.h"
#include "corvane/messages/navigation_bar.h"
#include "corvane/messages/picture_button.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"

namespace corvane::messages {

namespace {

// The line under the tabs.
constexpr int kSeparatorY = 92;
constexpr int kTabSize = 55;
constexpr int kPageButtonWidth = 75;
constexpr int kPageButtonHeight = 23;
constexpr int kNoLanguage = 100;
// Room between the Next button and a counter grown to the left.
constexpr int kCounterMargin = 12;

// A child widget is not filled by default, so its parent would show through behind the list and
// counters.
void PaintBackground(QWidget* widget) {
    widget->setAutoFillBackground(true);
}

// Esc and Enter would close the dialog the viewers sit in.
bool SwallowsKey(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    // Accepting keeps Qt from passing the key on to the parent widgets, and so to the dialog.
    event->accept();
    return true;
}

controls::PngButton* MakeTab(QWidget* host, const char* name, std::string_view picture,
                             std::string_view key) {
    return MakePictureButton(host, QString::fromLatin1(name), picture, key);
}

// A tab's label at its place; a text longer than that (English) is centred
// under its tab instead, as wide as it needs.
void PlaceTabLabel(QLabel* label, QRect place, const QWidget* tab) {
    // For the tab at x 44 with width 55 the centre is 71. A text needing 101 px in a place 85 wide
    // gets width 101 and left edge 71 - 50 = 21. A text that fits keeps the given x and its left
    // alignment.
    const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 2;
    if (needed > place.width()) {
        place.setWidth(needed);
        place.moveLeft(tab->geometry().center().x() - needed / 2);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    }
    // The callers pass rows 13 px high; a taller font raises that so the text is not cut off.
    place.setHeight(std::max(place.height(), label->fontMetrics().height()));
    label->setGeometry(place);
}

}  // namespace

SystemMessageViewer::SystemMessageViewer(QWidget* parent)
    : QWidget(parent), pager_(new MessagePager(this, PushKind::kSystem, "system")) {
    setObjectName(QStringLiteral("systemMessageViewer"));
    PaintBackground(this);
}

void SystemMessageViewer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    pager_->list()->setGeometry(0, 0, w, h - 46);
    pager_->next()->setGeometry(w / 2 + 122, h - 29, kPageButtonWidth, kPageButtonHeight);
    // Next has to be placed first, as its right edge sets the limit. At a width of 1000 Next
    // covers 622 to 696, the limit is 708, and the range label, which starts at 780, can grow 72
    // px to the left.
    pager_->PlaceCounters(QRect(w - 220, h - 26, 119, 18), QRect(w - 80, h - 26, 75, 18),
                          pager_->next()->geometry().right() + kCounterMargin);
    pager_->previous()->setGeometry(w / 2 - 193, h - 29, kPageButtonWidth, kPageButtonHeight);
}

void SystemMessageViewer::keyPressEvent(QKeyEvent* event) {
    if (!SwallowsKey(event)) QWidget::keyPressEvent(event);
}

AlarmMessageViewer::AlarmMessageViewer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("alarmMessageViewer"));
    PaintBackground(this);
    system_ = new SystemMessageViewer(this);
    system_->hide();
    alarm_label_ = new QLabel(lang::GetLangText("SETALL.AlarmInfo"), this);
    alarm_label_->setTextFormat(Qt::PlainText);
    alarm_label_->setObjectName(QStringLiteral("alarmTabLabel"));
    system_label_ = new QLabel(lang::GetLangText("SETALL.SysInfo"), this);
    system_label_->setTextFormat(Qt::PlainText);
    system_label_->setObjectName(QStringLiteral("systemTabLabel"));
    alarm_tab_ = MakeTab(this, "alarmTab", "\\LeftTopPic\\AlarMsg.png", "SETALL.AlarmInfo");
    system_tab_ = MakeTab(this, "systemTab", "\\LeftTopPic\\SysMsg.png", "SETALL.SysInfo");
    alarm_selected_ =
        MakeTab(this, "alarmTabSelected", "\\LeftTopPic\\10004.png", "SETALL.AlarmInfo");
    system_selected_ =
        MakeTab(this, "systemTabSelected", "\\LeftTopPic\\10005.png", "SETALL.SysInfo");
    pager_ = new MessagePager(this, PushKind::kAlarm, "alarm");
    // A tab chosen is a visit: pages that did not come are asked for again.
    connect(alarm_tab_, &QPushButton::clicked, this, [this] {
        AskForMissingPages();
        ShowAlarmTab();
    });
    connect(system_tab_, &QPushButton::clicked, this, [this] {
        AskForMissingPages();
        ShowSystemTab();
    });
    // Comes last because it touches the tabs, the system viewer and the pager's widgets, which
    // must all exist by now.
    ShowAlarmTab();
}

void AlarmMessageViewer::AskForMissingPages() {
    if (PushDownload* download = ProgramPushDownload())
        download->Start(config::settings().push_url, app::g_userName);
}

// The alarm tab's counters stand where the system viewer shows its own: they
// go with the alarm tab.
void AlarmMessageViewer::ShowAlarmTab() {
    // These two lists and those in ShowSystemTab mirror each other. A widget added to one tab has
    // to be shown in one method and hidden in the other, or it stays visible over the other view.
    // The tab labels are in neither and stay up.
    for (QWidget* w : std::initializer_list<QWidget*>{
             alarm_selected_, system_tab_, pager_->list(), pager_->previous(), pager_->next(),
             pager_->total_label(), pager_->range_label()}) {
        w->show();
    }
    // The casts give the braced list a single element type; the pointers differ in type and it
    // could not be deduced otherwise.
    for (QWidget* w : {static_cast<QWidget*>(system_selected_), static_cast<QWidget*>(alarm_tab_),
                       static_cast<QWidget*>(system_)}) {
        w->hide();
    }
}

void AlarmMessageViewer::ShowSystemTab() {
    for (QWidget* w : {static_cast<QWidget*>(system_selected_), static_cast<QWidget*>(alarm_tab_),
                       static_cast<QWidget*>(system_)}) {
        w->show();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{
             alarm_selected_, system_tab_, pager_->list(), pager_->previous(), pager_->next(),
             pager_->total_label(), pager_->range_label()}) {
        w->hide();
    }
}

void AlarmMessageViewer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    alarm_tab_->setGeometry(44, 15, kTabSize, kTabSize);
    alarm_selected_->setGeometry(44, 15, kTabSize, kTabSize);
    system_tab_->setGeometry(154, 15, kTabSize, kTabSize);
    system_selected_->setGeometry(154, 15, kTabSize, kTabSize);
    const int32_t language = platform::ini::IniFile(platform::paths::from_windows(".\\user.xin"))
                                 .get_int("Lan", "type", kNoLanguage);
    // Languages 0 and 1 have their own label places. Another value, such as the fallback
    // kNoLanguage, leaves the labels where they are.
    if (language == 0) {
        PlaceTabLabel(alarm_label_, QRect(48, 72, 85, 13), alarm_tab_);
        PlaceTabLabel(system_label_, QRect(157, 72, 85, 13), system_tab_);
    } else if (language == 1) {
        PlaceTabLabel(alarm_label_, QRect(28, 72, 90, 13), alarm_tab_);
        PlaceTabLabel(system_label_, QRect(140, 72, 85, 13), system_tab_);
    }
    pager_->list()->setGeometry(21, 100, w - 41, h - 160);
    // Keeps both views' controls in line. The child's range label is at 15 + (w - 35) - 220 = w -
    // 240 and 101 + (h - 115) - 26 = h - 40, the same as the alarm label below. Change these
    // offsets together with those in SystemMessageViewer::resizeEvent, or the counters jump when
    // the tab changes.
    system_->setGeometry(15, 101, w - 35, h - 115);
    pager_->next()->setGeometry(w / 2 + 120, h - 43, kPageButtonWidth, kPageButtonHeight);
    pager_->PlaceCounters(QRect(w - 240, h - 40, 120, 18), QRect(w - 100, h - 40, 75, 18),
                          pager_->next()->geometry().right() + kCounterMargin);
    pager_->previous()->setGeometry(w / 2 - 195, h - 43, kPageButtonWidth, kPageButtonHeight);
}

void AlarmMessageViewer::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawLine(0, kSeparatorY, width(), kSeparatorY);
}

void AlarmMessageViewer::keyPressEvent(QKeyEvent* event) {
    if (!SwallowsKey(event)) QWidget::keyPressEvent(event);
}

void AlarmMessageViewer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // With the alarm tab open, this lets the keyboard reach the list without a click first.
    pager_->list()->setFocus();
}

}  // namespace corvane::messages

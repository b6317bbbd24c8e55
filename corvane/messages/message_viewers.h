// The alarm and system message viewers of the settings page's message tab:
// the alarm viewer with its two tabs, and the system viewer it hosts on the
// system tab. Each lists one page of its kind at a time.
#pragma once

#include <QLabel>
#include <QWidget>

#include "corvane/messages/message_pager.h"

namespace corvane::messages {

class SystemMessageViewer : public QWidget {
    Q_OBJECT
public:
    explicit SystemMessageViewer(QWidget* parent);
    MessagePager& pager() { return *pager_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    MessagePager* pager_;
};

class AlarmMessageViewer : public QWidget {
    Q_OBJECT
public:
    explicit AlarmMessageViewer(QWidget* parent);

    // Asks the program's download again for every page of both kinds that
    // has not come (a visit of the messages).
    void AskForMissingPages();
    // Reads page `page` of each kind and lists it.
    void LoadAlarmPage(int32_t page) { pager_->LoadPage(page); }
    void LoadSystemPage(int32_t page) { system_->pager().LoadPage(page); }
    void ShowAlarmTab();
    void ShowSystemTab();

    MessagePager& alarm_pager() { return *pager_; }
    SystemMessageViewer& system_viewer() { return *system_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    controls::PngButton* alarm_tab_;
    controls::PngButton* system_tab_;
    controls::PngButton* alarm_selected_;
    controls::PngButton* system_selected_;
    QLabel* alarm_label_;
    QLabel* system_label_;
    MessagePager* pager_;
    SystemMessageViewer* system_;
};

}  // namespace corvane::messages

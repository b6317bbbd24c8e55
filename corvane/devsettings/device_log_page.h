// The device log page: a search of the device's log between a begin and an
// end date and time, of one type or all, through the facade's
// SearchKVLOGInf; the entries the video control writes into
// ".\KVGetLogInfList.xin" fill the result list (at most nine, what one
// device answer holds).
//
// The settings container does not create this page; whoever does gives it
// the container's context. The search runs on a worker of that context.
#pragma once

#include <QWidget>

#include "corvane/devsettings/log_search.h"
#include "corvane/devsettings/settings_context.h"

class QComboBox;
class QDateEdit;
class QPushButton;
class QTableWidget;
class QTimeEdit;

namespace corvane::devsettings {

class DeviceLogPage : public QWidget {
    Q_OBJECT
public:
    DeviceLogPage(SettingsContext& context, QWidget* parent);

    void Search();
    // Fills the list from the exchange file (a count below 1 keeps it).
    void ShowLogList();

    QDateEdit* begin_date() const { return begin_date_; }
    QTimeEdit* begin_time() const { return begin_time_; }
    QDateEdit* end_date() const { return end_date_; }
    QTimeEdit* end_time() const { return end_time_; }
    QComboBox* type_list() const { return types_; }
    QPushButton* search_button() const { return search_; }
    QTableWidget* result_list() const { return list_; }

signals:
    // A search ended; `answered` when the device answered.
    void SearchDone(bool answered);

private:
    SettingsContext& context_;
    QDateEdit* begin_date_ = nullptr;
    QTimeEdit* begin_time_ = nullptr;
    QDateEdit* end_date_ = nullptr;
    QTimeEdit* end_time_ = nullptr;
    QComboBox* types_ = nullptr;
    QPushButton* search_ = nullptr;
    QTableWidget* list_ = nullptr;
    bool searching_ = false;
};

}  // namespace corvane::devsettings

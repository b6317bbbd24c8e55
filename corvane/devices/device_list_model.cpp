/*
 * Turns list rows into device records and answers the view's questions about them. A row is looked
 * up in `order_` for a record index, and that index in the shared table. Mismatch marks are kept
 * by record index, so they stay with their device when rows shift. Edits to the order are
 * bracketed by Qt's begin and end calls, which keep the view's selection and indexes in step.
 */
#include "corvane/devices/device_list_model.h"

#include <algorithm>

#include "corvane/controls/plain_text.h"
#include "corvane/devices/device_link.h"
#include "corvane/lang/lang_table.h"

namespace corvane::devices {

DeviceListModel::DeviceListModel(account::DeviceTable& table, QObject* parent)
    : QAbstractListModel(parent), table_(table) {}

int DeviceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

account::RemoteInfo* DeviceListModel::RecordAt(int row) const {
    if (row < 0 || row >= static_cast<int>(order_.size())) return nullptr;
    return table_.at(order_[static_cast<size_t>(row)]);
}

int32_t DeviceListModel::RecordIndexAt(int row) const {
    if (row < 0 || row >= static_cast<int>(order_.size())) return -1;
    return order_[static_cast<size_t>(row)];
}

int DeviceListModel::RowOf(int32_t record) const {
    const auto it = std::find(order_.begin(), order_.end(), record);
    return it == order_.end() ? -1 : static_cast<int>(it - order_.begin());
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    const account::RemoteInfo* r = RecordAt(index.row());
    if (!r) return {};
    // Indexing `order_` directly is in range here because `RecordAt` has already rejected a bad
    // row, including the -1 of an invalid index.
    const bool mismatch = mismatch_.count(order_[static_cast<size_t>(index.row())]) != 0;
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(r->RemoteName);
        case Qt::AccessibleTextRole:
            return AccessibleTileText(*r, mismatch);
        case Qt::ToolTipRole:
            return controls::PlainToolTip(QString::fromStdString(r->SN));
        case kRecordRole:
            return order_[static_cast<size_t>(index.row())];
        case kSubnetMismatchRole:
            return mismatch;
        default:
            return {};
    }
}

void DeviceListModel::SetOrder(std::vector<int32_t> order) {
    beginResetModel();
    order_ = std::move(order);
    // After a reload the same record index may stand for another device, so old marks must not
    // carry over.
    mismatch_.clear();
    endResetModel();
}

void DeviceListModel::InsertTop(int32_t record) {
    beginInsertRows({}, 0, 0);
    order_.insert(order_.begin(), record);
    endInsertRows();
}

void DeviceListModel::RemoveRow(int row) {
    if (row < 0 || row >= static_cast<int>(order_.size())) return;
    beginRemoveRows({}, row, row);
    // Only the listing goes; the table is not compacted. With order {4, 2, 7}, removing row 1
    // leaves {4, 7}: record 7 moves to row 1 but keeps its index.
    order_.erase(order_.begin() + row);
    endRemoveRows();
}

void DeviceListModel::RecordChanged(int32_t record) {
    const int row = RowOf(record);
    if (row < 0) return;
    const QModelIndex i = index(row);
    emit dataChanged(i, i);
}

// Signals nothing to the view; follow it with `RecordChanged`, as `OnTested` does.
void DeviceListModel::SetSubnetMismatch(int32_t record, bool on) {
    if (on)
        mismatch_.insert(record);
    else
        mismatch_.erase(record);
}

QString StateText(int32_t state, bool subnet_mismatch) {
    if (state == account::kStateUntested) return lang::GetLangText("LeftFrameDlg.Loading");
    if (IsReachable(state)) return lang::GetLangText("Down.StateOnline");
    // Tested before the mismatch, so a device in both conditions reads as having its factory
    // password.
    if (state == account::kStateFactoryPassword) return lang::GetLangText("Down.StateFactoryPwd");
    if (subnet_mismatch) return lang::GetLangText("Down.InternerError");
    return lang::GetLangText("Down.StateOffline");
}

QString AccessibleTileText(const account::RemoteInfo& record, bool subnet_mismatch) {
    // One `arg` call with all three strings substitutes in a single pass, so a device name
    // containing "%2" is kept literally.
    return QStringLiteral("%1, %2, %3")
        .arg(QString::fromStdString(record.RemoteName), QString::fromStdString(record.SN),
             StateText(record.State, subnet_mismatch));
}

}  // namespace corvane::devices

// The device list as a Qt model: one row per listed device, each holding
// the index of its record in `g_remoteInfos` (list position and record
// index differ). The records themselves stay in the table; the model reads
// them on the GUI thread.
#pragma once

#include <QAbstractListModel>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "corvane/account/device_tables.h"

namespace corvane::devices {

class DeviceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        kRecordRole = Qt::UserRole + 1,  // int: the record index
        kSubnetMismatchRole,             // bool: an unreachable LAN device in another subnet
    };

    explicit DeviceListModel(account::DeviceTable& table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void SetOrder(std::vector<int32_t> order);
    const std::vector<int32_t>& order() const { return order_; }
    // The record of a row; null outside the list or the table.
    account::RemoteInfo* RecordAt(int row) const;
    int32_t RecordIndexAt(int row) const;
    // The row of a record; -1 when it is not listed.
    int RowOf(int32_t record) const;

    void InsertTop(int32_t record);
    void RemoveRow(int row);
    // Repaints the record's tile.
    void RecordChanged(int32_t record);
    void SetSubnetMismatch(int32_t record, bool on);

    account::DeviceTable& table() const { return table_; }

private:
    account::DeviceTable& table_;
    std::vector<int32_t> order_;
    std::unordered_set<int32_t> mismatch_;
};

// What a screen reader says of a tile: name, serial number and state.
QString AccessibleTileText(const account::RemoteInfo& record, bool subnet_mismatch);
// The state's words.
QString StateText(int32_t state, bool subnet_mismatch);

}  // namespace corvane::devices

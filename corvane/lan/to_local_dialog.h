// The LAN address dialog: the user fills in an address for the device
// selected in the device list, and Apply broadcasts it (lan_address.h).
//
// The command runs on a worker of the dialog; its answer comes back to the
// GUI thread as a notice. Apply stays disabled while a command runs and
// while the demonstration account is logged in.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <thread>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace corvane::lan {

struct LanTarget {
    std::string serial;
    std::string address;  // "" when not known
};

class ToLocalDialog : public QDialog {
    Q_OBJECT
public:
    // `selected` gives the device selected in the device list (nothing when
    // none is).
    ToLocalDialog(QWidget* parent, std::function<std::optional<LanTarget>()> selected);
    ~ToLocalDialog() override;

    // Refills the fields (the proposal of this computer) before each showing.
    void Refill();

    QComboBox* address_type() const { return address_type_; }
    QComboBox* dns_type() const { return dns_type_; }
    QLineEdit* field(int index) const { return fields_[index]; }
    QPushButton* apply_button() const { return apply_; }

signals:
    // The command's result (1 or 0), after the notice was shown.
    void Applied(int result);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Apply();
    void Finished(int result);
    void UpdateEnabled();

    std::function<std::optional<LanTarget>()> selected_;
    QComboBox* address_type_ = nullptr;
    QComboBox* dns_type_ = nullptr;
    QLineEdit* fields_[5] = {};
    QPushButton* apply_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::thread worker_;
};

}  // namespace corvane::lan

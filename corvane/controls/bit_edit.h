// A single-line edit with a flat light-grey frame one pixel inside its edge
// and no frame of its own.
#pragma once

#include <QLineEdit>

namespace corvane::controls {

class CBitCEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CBitCEdit(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace corvane::controls

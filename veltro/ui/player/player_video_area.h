// The player window's video area: black where no picture is drawn, and,
// while the decoder cannot show the file's video (4:4:4, more than 8 bits),
// a line saying so until a picture comes.
//
// Runs on the GUI thread; the decode thread's notice and the presents reach
// it as posted events.
#pragma once

#include <QString>
#include <QWidget>

namespace veltro {

class PlayerVideoArea final : public QWidget {
public:
    explicit PlayerVideoArea(QWidget* parent);

    // The words of the notice (the language table's).
    void SetUnsupportedText(const QString& text);
    bool StreamUnsupported() const { return unsupported_; }
    // A new file: no notice until its decoder says so.
    void ClearNotice();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void SetUnsupported(bool unsupported);

    QString unsupported_text_;
    bool unsupported_ = false;
};

}  // namespace veltro

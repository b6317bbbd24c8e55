// Enter never closes a settings window nor presses the button that has the
// focus: pressed anywhere in it, it only repaints it. Escape is left to the
// window (the container closes on it, after any open list or editor has
// taken it). One filter for the container and its pages.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace corvane::devsettings {

class EnterKeyFilter : public QObject {
    Q_OBJECT
public:
    // Watches the application's key presses for `window` while it lives.
    explicit EnterKeyFilter(QWidget* window);
    ~EnterKeyFilter() override;

    // True for the keys the filter swallows.
    static bool IsSwallowedKey(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
};

}  // namespace corvane::devsettings

// Esc and Enter never close a settings window: pressed anywhere in it, they
// only repaint it. One filter for the container and its pages (and any other
// window that wants the same rule).
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace corvane::devsettings {

class EnterEscFilter : public QObject {
    Q_OBJECT
public:
    // Watches the application's key presses for `window` while it lives.
    explicit EnterEscFilter(QWidget* window);
    ~EnterEscFilter() override;

    // True for the keys the filter swallows.
    static bool IsSwallowedKey(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
};

}  // namespace corvane::devsettings

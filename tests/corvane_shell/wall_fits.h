// Whether the video wall shows all of itself: the facade's content (the
// video control's split view, whose panes follow its size) covers the live
// panel exactly, and no widget of the wall reaches outside the panel.
#pragma once

#include <gtest/gtest.h>

#include <QRect>
#include <QString>
#include <QWidget>
#include <string>
#include <typeinfo>
#include <vector>

namespace shell_test {

// Whether `w` is of the video control's class `name` (its widgets have no
// meta-object of their own, so the C++ type tells).
inline bool IsVeltroWidget(const QWidget* w, const char* name) {
    return std::string(typeid(*w).name()).find(name) != std::string::npos;
}

// The video control's panes shown in the wall (a pane over the screen is a
// window, not among them).
inline std::vector<QWidget*> WallPanes(QWidget* wall) {
    std::vector<QWidget*> panes;
    for (QWidget* w : wall->findChildren<QWidget*>())
        if (IsVeltroWidget(w, "CVideoPaneWnd") && w->isVisibleTo(wall)) panes.push_back(w);
    return panes;
}

inline QString RectText(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

inline ::testing::AssertionResult WallFits(QWidget* panel) {
    const QRect room = panel->rect();
    QString faults;
    bool split_view_seen = false;
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(panel)) continue;
        const QRect at(w->mapTo(panel, QPoint(0, 0)), w->size());
        const QString name = QString::fromLatin1(typeid(*w).name());
        if (IsVeltroWidget(w, "CSplitViewWnd")) {
            split_view_seen = true;
            if (at != room) faults += "split view at " + RectText(at) + "; ";
        }
        if (!room.contains(at)) faults += name + " at " + RectText(at) + "; ";
    }
    if (!split_view_seen) faults += "no split view shown; ";
    if (faults.isEmpty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "wall " << RectText(room).toStdString() << ": " << faults.toStdString();
}

// The first widget of the wall that takes the keyboard (the video control).
inline QWidget* FocusableInside(QWidget* panel) {
    for (QWidget* w : panel->findChildren<QWidget*>())
        if (w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(panel)) return w;
    return nullptr;
}

}  // namespace shell_test

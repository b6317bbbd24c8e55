// A window as a person sees it: the faults a look at its picture would find,
// found by walking its widgets instead.
//
// `LookFaults` lists, for the shown controls below a window (buttons, edits,
// lists, combo and spin boxes, sliders, labels with text, the client's own
// controls):
//   - a control that reaches outside the widget it lies in (that part is cut
//     off) or is covered at its foot or side by a later sibling of one of its
//     ancestors (a page laid over another);
//   - a text that does not fit: a one-line label or a check box, radio or
//     push button narrower than its text, a wrapping label shorter than its
//     lines, a date, time or number box narrower than its value, a combo
//     box narrower than its chosen entry;
//   - two named controls that overlap (unless the caller lists the pair as
//     laid one over the other on purpose).
// Each fault is one line naming the control, so a failing test says which.
//
// `FocusableWithoutNames` lists the widgets a keyboard reaches that have no
// name a screen reader can say.
//
// `ContrastFaults` lists the texts whose ink stands out from what lies
// behind them by less than 4.5:1 (the colour most of the control's place
// shows in the window's picture); `FontFaults` the text controls whose font
// is not the program's one face; `PictureButtonsWithoutTips` the picture
// buttons that do not say in a tooltip what their picture does not.
//
// `KeyColourPixels` counts the magenta pixels a picture shows where its
// transparent colour was not keyed out.
//
// `SaveShot` keeps the window's picture for a person to look at, when
// CORVANE_SHOT_DIR names a folder.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "corvane/controls/png_button.h"

namespace test_support {

// Pairs of object names laid over one another on purpose (either order).
using OverlapAllowed = std::vector<std::pair<QString, QString>>;

namespace look_detail {

inline QString Name(const QWidget* w) {
    auto one = [](const QWidget* x) {
        return x->objectName().isEmpty() ? QString::fromLatin1(x->metaObject()->className())
                                         : x->objectName();
    };
    // The nearest named ancestor tells where an unnamed widget lies.
    QString name = one(w);
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        name = one(p) + "/" + name;
        if (!p->objectName().isEmpty() || p->isWindow()) break;
    }
    return name;
}

// Parts of another control (a combo box's edit, a spin box's edit, a
// scroll area's bars and viewport) belong to that control.
inline bool InnerPart(const QWidget* w) {
    if (w->objectName().startsWith(QLatin1String("qt_"))) return true;
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QTextEdit*>(p))
            return true;
        if (p->isWindow()) break;
    }
    return false;
}

inline bool IsControl(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w)) return !label->text().trimmed().isEmpty();
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) ||
           w->inherits("corvane::controls::CBitmapSlider") ||
           w->inherits("corvane::controls::CRoundButtonCtrl");
}

// The widget's rectangle in `window`'s coordinates.
inline QRect InWindow(const QWidget* w, const QWidget* window) {
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// How much of a text the control has room for, and how much it needs.
inline void CheckText(const QWidget* w, QStringList& faults) {
    const QString name = Name(w);
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
            return;  // laid out by its document; its size hint is not the text's width
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                          -label->margin(), -label->margin());
        if (label->wordWrap()) {
            if (label->heightForWidth(label->width()) > label->height())
                faults << name + ": its lines are cut (needs " +
                              QString::number(label->heightForWidth(label->width())) + " px, has " +
                              QString::number(label->height()) + ")";
            return;
        }
        const QFontMetrics fm = label->fontMetrics();
        int needed = 0;
        for (const QString& line : label->text().split('\n'))
            needed = std::max(needed, fm.horizontalAdvance(line));
        if (needed > room.width())
            faults << name + ": its text \"" + label->text() + "\" is cut (needs " +
                          QString::number(needed) + " px, has " + QString::number(room.width()) +
                          ")";
        if (fm.height() > room.height() + 2)
            faults << name + ": its text is cut at the foot (needs " +
                          QString::number(fm.height()) + " px high, has " +
                          QString::number(room.height()) + ")";
        return;
    }
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) {
        // A date, time or number box needs room for its longest value.
        if (spin->sizeHint().width() > spin->width())
            faults << name + ": its value \"" + spin->text() + "\" is cut (needs " +
                          QString::number(spin->sizeHint().width()) + " px, has " +
                          QString::number(spin->width()) + ")";
        return;
    }
    if (auto* combo = qobject_cast<const QComboBox*>(w)) {
        // The chosen entry's text and the arrow beside it.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        const QSize text(combo->fontMetrics().horizontalAdvance(combo->currentText()),
                         combo->fontMetrics().height());
        const int needed =
            combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, combo).width();
        if (!combo->currentText().isEmpty() && needed > combo->width())
            faults << name + ": its choice \"" + combo->currentText() + "\" is cut (needs " +
                          QString::number(needed) + " px, has " + QString::number(combo->width()) +
                          ")";
        return;
    }
    auto* button = qobject_cast<const QAbstractButton*>(w);
    if (!button || button->text().isEmpty()) return;
    // A picture button's words are drawn within their place on the picture;
    // a picture-only button's text is what a screen reader says.
    if (auto* picture = qobject_cast<const corvane::controls::PngButton*>(w)) {
        if (!picture->HasCaption()) return;
        const QRect area = picture->CaptionArea();
        const QRect needed =
            QFontMetrics(picture->CaptionFont())
                .boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, picture->text());
        if (!area.contains(needed))
            faults << name + ": its words \"" + picture->text() + "\" are cut (need " +
                          QString::number(needed.width()) + "x" + QString::number(needed.height()) +
                          " px, have " + QString::number(area.width()) + "x" +
                          QString::number(area.height()) + ")";
        return;
    }
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        if (button->sizeHint().width() > button->width())
            faults << name + ": its text \"" + button->text() + "\" is cut (needs " +
                          QString::number(button->sizeHint().width()) + " px, has " +
                          QString::number(button->width()) + ")";
        return;
    }
    QString text = button->text();
    text.remove('&');
    const int needed = button->fontMetrics().horizontalAdvance(text) + 4;
    if (needed > button->width())
        faults << name + ": its text \"" + button->text() + "\" is cut (needs " +
                      QString::number(needed) + " px, has " + QString::number(button->width()) +
                      ")";
}

// A control that its own parent, or a later sibling of an ancestor, cuts.
inline void CheckPlace(const QWidget* w, const QWidget* window, QStringList& faults) {
    const QString name = Name(w);
    for (const QWidget* child = w; child != window; child = child->parentWidget()) {
        const QWidget* parent = child->parentWidget();
        if (!parent) break;
        const QRect mine = QRect(w->mapTo(parent, QPoint(0, 0)), w->size());
        if (!parent->rect().contains(mine)) {
            faults << name + ": reaches outside " + Name(parent) + " (" +
                          QString::number(mine.x()) + "," + QString::number(mine.y()) + " " +
                          QString::number(mine.width()) + "x" + QString::number(mine.height()) +
                          " in " + QString::number(parent->width()) + "x" +
                          QString::number(parent->height()) + ")";
            return;
        }
        // Siblings made later lie on top.
        const QObjectList& siblings = parent->children();
        bool later = false;
        for (const QObject* o : siblings) {
            if (o == child) {
                later = true;
                continue;
            }
            auto* sibling = qobject_cast<const QWidget*>(o);
            if (!later || !sibling || sibling->isWindow() || !sibling->isVisible()) continue;
            // Two controls laid over each other are the overlap check's.
            if (IsControl(sibling) && IsControl(child)) continue;
            if (sibling->geometry().intersects(mine))
                faults << name + ": covered by " + Name(sibling);
        }
        if (child->isWindow()) break;
    }
}

}  // namespace look_detail

inline QStringList LookFaults(const QWidget* window, const OverlapAllowed& allowed = {}) {
    using namespace look_detail;
    QStringList faults;
    std::vector<const QWidget*> named;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow() || w->window() != window || !w->isVisible() || InnerPart(w) ||
            !IsControl(w))
            continue;
        CheckPlace(w, window, faults);
        CheckText(w, faults);
        if (!w->objectName().isEmpty()) named.push_back(w);
    }
    auto is_allowed = [&](const QWidget* a, const QWidget* b) {
        for (const auto& [x, y] : allowed)
            if ((a->objectName() == x && b->objectName() == y) ||
                (a->objectName() == y && b->objectName() == x))
                return true;
        return false;
    };
    for (size_t a = 0; a < named.size(); ++a)
        for (size_t b = a + 1; b < named.size(); ++b) {
            if (named[a]->isAncestorOf(named[b]) || named[b]->isAncestorOf(named[a])) continue;
            if (InWindow(named[a], window).intersects(InWindow(named[b], window)) &&
                !is_allowed(named[a], named[b]))
                faults << Name(named[a]) + " and " + Name(named[b]) + " overlap";
        }
    return faults;
}

// The widgets below `window` a person can reach with the keyboard (shown,
// enabled, taking the focus) that have no name a screen reader can say.
inline QStringList FocusableWithoutNames(const QWidget* window) {
    QStringList missing;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow() || w->window() != window || !w->isVisible() || !w->isEnabled() ||
            look_detail::InnerPart(w) || w->focusPolicy() == Qt::NoFocus)
            continue;
        QString name = w->accessibleName();
        if (name.isEmpty())
            if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w))
                name = face->text(QAccessible::Name);
        if (name.trimmed().isEmpty()) missing << look_detail::Name(w);
    }
    return missing;
}

// The contrast ratio of two colours (WCAG 2), 1 to 21.
inline double ContrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace look_detail {

// The colour most pixels of `area` show.
inline QColor DominantColour(const QImage& picture, const QRect& area) {
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor::fromRgb(best);
}

// The pixel of `area` that stands out most from `back`: the core of the
// words drawn there.
inline QColor StrongestInk(const QImage& picture, const QRect& area, const QColor& back) {
    QColor ink = back;
    double best = 1.0;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = QColor::fromRgb(picture.pixel(x, y));
            const double ratio = ContrastRatio(c, back);
            if (ratio > best) {
                best = ratio;
                ink = c;
            }
        }
    return ink;
}

// The controls that show words: their own text in the palette's ink.
inline bool ShowsText(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w)) return !label->text().trimmed().isEmpty();
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
        if (auto* picture = qobject_cast<const corvane::controls::PngButton*>(w))
            return picture->HasCaption();
        return !button->text().isEmpty();
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) return !edit->text().isEmpty();
    if (auto* combo = qobject_cast<const QComboBox*>(w)) return !combo->currentText().isEmpty();
    if (auto* box = qobject_cast<const QGroupBox*>(w)) return !box->title().isEmpty();
    return qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
}

}  // namespace look_detail

// How far the words (or marks) drawn in `area` of `picture` stand out from
// what most of the area shows: for text a widget paints itself, which
// `ContrastFaults` does not see.
inline double InkContrastIn(const QImage& picture, const QRect& area) {
    const QColor back = look_detail::DominantColour(picture, area);
    return ContrastRatio(look_detail::StrongestInk(picture, area, back), back);
}

// Texts below `window` with less than 4.5:1 between their ink and what lies
// behind them. Disabled controls are left out, as the guideline leaves them.
inline QStringList ContrastFaults(QWidget* window) {
    using namespace look_detail;
    QStringList faults;
    const QImage picture = window->grab().toImage();
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow() || w->window() != window || !w->isVisible() || !w->isEnabled() ||
            InnerPart(w) || !ShowsText(w))
            continue;
        const QRect place = InWindow(w, window);
        QColor back, ink;
        if (auto* button = qobject_cast<const corvane::controls::PngButton*>(w)) {
            const QRect area = button->CaptionArea().translated(place.topLeft());
            back = DominantColour(picture, area);
            ink = StrongestInk(picture, area, back);
        } else if (qobject_cast<const QPushButton*>(w)) {
            // A style sheet may give a button's states inks the palette
            // does not know: the words drawn inside its border tell.
            const QRect inside = place.adjusted(3, 3, -3, -3);
            back = DominantColour(picture, inside);
            ink = StrongestInk(picture, inside, back);
        } else if (auto* box = qobject_cast<const QGroupBox*>(w)) {
            // The title stands on the window behind the box's frame.
            back = DominantColour(
                picture, QRect(place.topLeft(), QSize(place.width(), box->fontMetrics().height())));
            ink = w->palette().color(w->foregroundRole());
        } else {
            back = DominantColour(picture, place);
            ink = w->palette().color(w->foregroundRole());
        }
        const double ratio = ContrastRatio(ink, back);
        if (ratio < 4.5)
            faults << Name(w) + ": ink " + ink.name() + " on " + back.name() + " is " +
                          QString::number(ratio, 'f', 2) + ":1";
    }
    return faults;
}

// Text controls below `window` whose font is not `family` (the face the
// program's font resolves to).
inline QStringList FontFaults(const QWidget* window, const QString& family) {
    QStringList faults;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow() || w->window() != window || !w->isVisible() ||
            !(look_detail::ShowsText(w) || qobject_cast<const QAbstractItemView*>(w)))
            continue;
        const QString used = QFontInfo(w->font()).family();
        if (used != family) faults << look_detail::Name(w) + ": drawn in " + used;
    }
    return faults;
}

// Picture buttons below `window` that show no words, or fewer than their
// name says, and have no tooltip.
inline QStringList PictureButtonsWithoutTips(const QWidget* window) {
    QStringList missing;
    for (const auto* button : window->findChildren<corvane::controls::PngButton*>()) {
        if (button->window() != window || !button->isVisible()) continue;
        const QString name =
            button->accessibleName().isEmpty() ? button->text() : button->accessibleName();
        const bool words_say_it = button->HasCaption() && name == button->text();
        if (!words_say_it && button->toolTip().trimmed().isEmpty())
            missing << look_detail::Name(button);
    }
    return missing;
}

// Pixels of the window's picture in or near magenta, the colour the
// client's bitmaps use for "transparent": one that shows was not keyed out.
inline int KeyColourPixels(QWidget* window) {
    const QImage image = window->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 90 && c.blue() > 200) ++count;
        }
    return count;
}

inline void SaveShot(QWidget* window, const std::string& name) {
    if (const char* dir = std::getenv("CORVANE_SHOT_DIR"))
        window->grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

}  // namespace test_support

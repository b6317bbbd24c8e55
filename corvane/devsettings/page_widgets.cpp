#include "corvane/devsettings/page_widgets.h"

#include <QLabel>
#include <QPalette>

#include "corvane/lang/lang_table.h"

namespace corvane::devsettings {

QLabel* MakeKeyLabel(QWidget* parent, std::string_view key, const QRect& rect,
                     const char* object_name) {
    auto* label = new QLabel(lang::GetLangText(key), parent);
    label->setObjectName(QString::fromLatin1(object_name));
    if (rect.isNull())
        label->adjustSize();
    else
        label->setGeometry(rect);
    return label;
}

void SetTextColour(QWidget* widget, QRgb colour) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, QColor(colour));
    p.setColor(QPalette::ButtonText, QColor(colour));
    widget->setPalette(p);
}

void NameByKey(QWidget* widget, std::string_view key) {
    widget->setAccessibleName(lang::GetLangText(key));
}

}  // namespace corvane::devsettings

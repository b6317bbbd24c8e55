/*
 * Builds the pages' labels, edits, lists and picture buttons at fixed places with texts from the
 * language table, and puts notices and questions to the person. Each builder makes its widget a
 * child of the one passed in, so that parent owns it and the returned pointer is for use, not for
 * deletion. Edits and lists carry no caption of their own and therefore get a spoken name from a
 * key.
 */
#include "corvane/devsettings/page_widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

#include "corvane/controls/png_button.h"
#include "corvane/lang/lang_table.h"
#include "corvane/shell/notice.h"
#include "platform/ui/notify.h"

namespace corvane::devsettings {

namespace {

QString SpokenText(std::string_view key) {
    // Captions end with ":" on the page; the spoken name goes without.
    QString text = lang::GetLangText(key).trimmed();
    // Works on the trimmed text, so "Port: " has its colon last and becomes "Port". 0xFF1A is the
    // full-width colon used in Chinese text. One colon at most is removed.
    if (text.endsWith(QLatin1Char(':')) || text.endsWith(QChar(0xFF1A))) text.chop(1);
    return text;
}

}  // namespace

QLabel* PageLabel(QWidget* page, std::string_view key, int x, int y, int width, int height) {
    auto* label = new QLabel(lang::GetLangText(key), page);
    // Without this QLabel guesses the format, and a language text that looks like markup would be
    // drawn as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(x, y, width, height);
    return label;
}

QLineEdit* PageEdit(QWidget* page, std::string_view name_key, const char* object_name, int x, int y,
                    int width, int height) {
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QString::fromLatin1(object_name));
    edit->setAccessibleName(SpokenText(name_key));
    edit->setGeometry(x, y, width, height);
    return edit;
}

QComboBox* PageCombo(QWidget* page, std::string_view name_key, const char* object_name, int x,
                     int y, int width, int height) {
    auto* combo = new QComboBox(page);
    combo->setObjectName(QString::fromLatin1(object_name));
    combo->setAccessibleName(SpokenText(name_key));
    combo->setGeometry(x, y, width, height);
    return combo;
}

controls::PngButton* PageButton(QWidget* page, std::string_view picture, std::string_view key,
                                const char* object_name, int x, int y) {
    auto* button = new controls::PngButton(page);
    button->setObjectName(QString::fromLatin1(object_name));
    button->move(x, y);
    button->LoadSkinPng(picture);
    button->SetLangText(key);
    return button;
}

QLabel* MakeKeyLabel(QWidget* parent, std::string_view key, const QRect& rect,
                     const char* object_name) {
    auto* label = new QLabel(lang::GetLangText(key), parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QString::fromLatin1(object_name));
    // QRect is null when width and height are both 0, whatever its x and y. The label then takes
    // the size of its text and is not moved, so a caller that wants it elsewhere has to place it.
    if (rect.isNull())
        label->adjustSize();
    else
        label->setGeometry(rect);
    return label;
}

// Starts from the widget's present palette, so its other colours stay. setColor without a colour
// group sets the active, inactive and disabled groups alike, so a disabled widget's text does not
// turn grey.
void SetTextColour(QWidget* widget, QRgb colour) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, QColor(colour));
    p.setColor(QPalette::ButtonText, QColor(colour));
    widget->setPalette(p);
}

void NameByKey(QWidget* widget, std::string_view key) {
    widget->setAccessibleName(lang::GetLangText(key));
}

void PageNotice(std::string_view key, QWidget* parent) {
    shell::ShowInfoNotice(key, parent);
}

bool PageAsk(std::string_view key, QWidget* parent) {
    platform::ui::Notice notice;
    notice.caption = lang::GetLangTextUtf8("Main.SmallTishTitle");
    notice.text = lang::GetLangTextUtf8(key);
    notice.icon = platform::ui::NoticeIcon::kQuestion;
    notice.buttons = platform::ui::NoticeButtons::kYesNo;
    notice.parent = parent;
    // An answer other than kYes counts as No, so the caller goes ahead only on a plain Yes.
    return platform::ui::notify(notice) == platform::ui::NoticeAnswer::kYes;
}

}  // namespace corvane::devsettings

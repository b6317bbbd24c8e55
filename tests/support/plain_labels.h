// Every label the client makes shows its text as typed (Qt::PlainText): a
// label left to guess shows markup from a server or a device as rich text,
// which loads the pictures it names. This finds the labels below a window
// that still guess, so each window's test can insist on it.
#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace test_support {

// Object names (class names when unnamed) of the labels below `root` that
// show text in a format other than Qt::PlainText; labels showing a picture
// are left out.
inline QStringList LabelsGuessingTheirFormat(const QWidget* root) {
    QStringList found;
    for (const QLabel* label : root->findChildren<const QLabel*>()) {
        if (label->textFormat() == Qt::PlainText || !label->pixmap().isNull()) continue;
        found << (label->objectName().isEmpty()
                      ? QString::fromLatin1(label->metaObject()->className())
                      : label->objectName());
    }
    return found;
}

}  // namespace test_support

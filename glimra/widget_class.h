// Qt widgets seen as the window classes the classifier knows: the class
// name, style bits and control id a widget stands for.
#pragma once

#include <QString>
#include <cstdint>

class QWidget;

namespace glimra {

// Dynamic property holding a widget's control id (an int); 0 when unset.
inline constexpr const char* kControlIdProperty = "controlId";

struct WidgetClass {
    QString class_name;  // a class-table name, or Qt's own class name
    uint32_t style = 0;
    int32_t control_id = 0;
};

WidgetClass describe_widget(const QWidget* widget);

}  // namespace glimra

// Stands in for the main window in a test: notes every page message
// (platform/ui/messages.h) sent or posted to it.
#pragma once

#include <QEvent>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "platform/ui/messages.h"

namespace test_support {

class MessageSink : public QWidget {
public:
    std::vector<int32_t> received;

protected:
    bool event(QEvent* event) override {
        if (const auto* message = platform::ui::as_message(event)) {
            received.push_back(message->number());
            return true;
        }
        return QWidget::event(event);
    }
};

}  // namespace test_support

// The display tests' window: a widget of a fixed size that records the
// presented events it receives. The test program's main (gui_test_main.cpp)
// makes the application first.
#pragma once

#include <QApplication>
#include <QRect>
#include <QWidget>
#include <vector>

namespace pravik_test {

class PresentWindow final : public QWidget {
public:
    PresentWindow(int width, int height);
    const std::vector<QRect>& presented() const { return presented_; }

    // Runs the event loop until `count` presented events arrived; false
    // after the deadline.
    bool wait_presented(size_t count, uint32_t timeout_ms = 10000);

protected:
    bool event(QEvent* event) override;

private:
    std::vector<QRect> presented_;
};

}  // namespace pravik_test

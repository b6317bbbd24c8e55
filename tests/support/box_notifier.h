// A notifier for tests that builds the very message box the program shows
// for each notice and paints it off screen, so that whatever a notice's
// text makes Qt do (open a file that markup in it names) happens in the
// test; then it runs what the test gives it to happen while the box is
// open (a modal box's event loop runs anything that arrives meanwhile),
// and answers. Use on the GUI thread.
#pragma once

#include <QMessageBox>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/notify.h"
#include "platform/ui/notify_message_box.h"

namespace test_support {

class BoxNotifier final : public platform::ui::Notifier {
public:
    platform::ui::NoticeAnswer show(const platform::ui::Notice& notice) override {
        {
            const std::unique_ptr<QMessageBox> box = platform::ui::message_box_for(notice);
            box->show();
            box->grab();
        }
        texts_.push_back(notice.text);
        if (while_open_) {
            const std::function<void()> run = std::move(while_open_);
            while_open_ = nullptr;
            run();
        }
        return answer_ == platform::ui::NoticeAnswer::kNone
                   ? platform::ui::default_answer(notice.buttons)
                   : answer_;
    }

    void answer_with(platform::ui::NoticeAnswer answer) { answer_ = answer; }
    // Runs once, during the next notice.
    void while_next_is_open(std::function<void()> run) { while_open_ = std::move(run); }
    const std::vector<std::string>& texts() const { return texts_; }
    std::string last() const { return texts_.empty() ? std::string() : texts_.back(); }

private:
    platform::ui::NoticeAnswer answer_ = platform::ui::NoticeAnswer::kNone;
    std::function<void()> while_open_;
    std::vector<std::string> texts_;
};

}  // namespace test_support

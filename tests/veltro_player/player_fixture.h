// The player window under test: offscreen, a null sound backend, the
// messages it would show recorded, and clicks on its buttons by id.
#pragma once

#include <QTest>

#include <string>
#include <vector>

#include "platform/media/sound/sound_null.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"
#include "tests/veltro_player/recordings.h"
#include "tests/veltro_toolbar/qt_app.h"
#include "veltro/ui/player/file_player_ctl.h"
#include "veltro/ui/player/file_source_registry.h"

namespace player_test {

struct ShownMessage {
    QString caption, text;
    bool error;
};

// How long a test waits for playback to get somewhere.
inline constexpr int kPlayWaitMs = 20000;

class PlayerFixture : public ::testing::Test {
protected:
    PlayerFixture() {
        toolbar_test::app();
        veltro::RegisterDefaultFileSources();
        player = std::make_unique<veltro::CFilePlayerCtl>();
        player->SetSoundBackend(&sound);
        player->SetNotifier([this](const QString& caption, const QString& text, bool error) {
            shown.push_back({caption, text, error});
        });
        player->resize(704, 600);
        player->show();
    }
    ~PlayerFixture() override { player.reset(); }

    void Click(uint32_t id) {
        const QPoint at = player->ButtonRect(id).center();
        // Off every button first (the player's own background), so the move
        // onto the button is a move.
        QTest::mouseMove(player.get(), QPoint(2, at.y()));
        QTest::mouseMove(player.get(), at);
        QTest::mouseClick(player.get(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }
    bool WaitFor(const std::function<bool()>& done, int ms = kPlayWaitMs) {
        return QTest::qWaitFor(done, ms);
    }
    bool Shown(uint32_t id) const {
        return (player->GetItemState(player->IndexFromId(id)) & veltro::toolbar::kStateHidden) == 0;
    }
    uint64_t Pictures() const {
        auto* reader = player->Reader();
        return reader != nullptr && reader->DecodeThread() != nullptr
                   ? reader->DecodeThread()->GetStats().pictures
                   : 0;
    }

    test_support::TempDir dir;
    platform::sound::NullSoundBackend sound;
    std::unique_ptr<veltro::CFilePlayerCtl> player;
    std::vector<ShownMessage> shown;
};

}  // namespace player_test

// The custom-drawn controls with real mouse and key events on Qt's offscreen
// platform; pictures of flat colours so that a grabbed pixel tells which
// frame is drawn.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "corvane/controls/controls.h"
#include "corvane/controls/look.h"
#include "resource_fixture.h"
#include "tests/support/qt_waits.h"

namespace {

using namespace corvane::controls;
using shell_base_test::frame_colors;
using shell_base_test::strip;

// Gives the tests one 400 by 200 host widget to parent controls to. The host owns the controls
// made with new on it, and it is a fixture member, so it outlives the test body and goes only when
// the fixture object is destroyed, after TearDown.
class Controls : public shell_base_test::ResourceFixture {
protected:
    void SetUp() override {
        // The base set-up runs first because the tests go on to store pictures through the base's
        // save_skin and save_bitmap. The host is deliberately not shown here, so that a test can
        // add its controls before show_host.
        ResourceFixture::SetUp();
        host_ = std::make_unique<QWidget>();
        host_->resize(400, 200);
    }
    // Call this once the controls are on the host: Qt shows children together with their parent,
    // but a child added to a parent already visible stays hidden until it is shown itself. The
    // wait matters because the mouse events and grabs that follow need a window that is really up.
    void show_host() {
        host_->show();
        ASSERT_TRUE(test_support::WaitWindowExposed(host_.get()));
    }
    // Since each frame is one flat colour, a single pixel tells which frame was drawn. The widget
    // needs a real size: a 30 by 12 button is read at (15, 6), while an empty one has no pixel to
    // read.
    static QColor centre_pixel(QWidget* w) {
        return w->grab().toImage().pixelColor(w->width() / 2, w->height() / 2);
    }
    std::unique_ptr<QWidget> host_;
};

// Walks one button through its four frames, in strip order: 0 at rest, 1 hovered, 2 pressed, 3
// disabled. The order of the events matters, as each expectation builds on the state the previous
// event left.
TEST_F(Controls, PngButtonDrawsTheFrameOfItsState) {
    save_skin("login/sure.png", strip(30, 12, frame_colors()));
    auto* button = new PngButton(host_.get());
    button->move(10, 10);
    // The picture was saved as login/sure.png and is asked for with backslashes and a leading one,
    // so this also checks that such a name finds the file.
    ASSERT_TRUE(button->LoadSkinPng("\\login\\sure.png"));
    EXPECT_EQ(button->size(), QSize(30, 12));  // one frame, top-left kept
    EXPECT_EQ(button->pos(), QPoint(10, 10));
    show_host();
    EXPECT_EQ(centre_pixel(button), frame_colors()[0]);
    QTest::mouseMove(button, QPoint(15, 6));
    EXPECT_TRUE(button->Hovered());
    EXPECT_EQ(centre_pixel(button), frame_colors()[1]);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(15, 6));
    EXPECT_EQ(centre_pixel(button), frame_colors()[2]);
    // The spy can be set up after the press because QPushButton emits clicked at the release, not
    // at the press.
    QSignalSpy clicked(button, &QPushButton::clicked);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(15, 6));
    EXPECT_EQ(clicked.count(), 1);
    // Frame 3 is reached by two separate routes. Here only the look changes; below the look is
    // cleared first, so that the frame index can come from the button really being disabled.
    button->SetDisabledLook(true);
    EXPECT_EQ(centre_pixel(button), frame_colors()[3]);
    button->SetDisabledLook(false);
    button->setEnabled(false);
    EXPECT_EQ(button->FrameIndex(), 3);
}

// In toggle mode the frames take on another meaning: frame 2 is also the hovered and checked
// button, and frame 3 is a checked button the pointer has left, not a disabled one. An unchecked
// button that was left goes back to frame 0.
TEST_F(Controls, PngButtonToggleModeFlipsOnEveryPressAndShowsCheckedOnceLeft) {
    save_skin("DownPic/on.png", strip(30, 12, frame_colors()));
    auto* button = new PngButton(host_.get());
    button->move(50, 50);
    ASSERT_TRUE(button->LoadSkinPng("DownPic\\on.png"));
    button->SetToggleMode(true);
    show_host();
    QTest::mouseMove(button, QPoint(5, 5));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(button->Checked());
    EXPECT_EQ(centre_pixel(button), frame_colors()[2]);  // hovered and checked
    // The button covers x 50 to 79 and y 50 to 61 of the host, so (300, 150) is well clear of it
    // and the move makes it lose its hover.
    QTest::mouseMove(host_.get(), QPoint(300, 150));
    EXPECT_FALSE(button->Hovered());
    EXPECT_EQ(centre_pixel(button), frame_colors()[3]);  // left while checked
    QTest::mouseMove(button, QPoint(5, 5));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(button->Checked());
    QTest::mouseMove(host_.get(), QPoint(300, 150));
    EXPECT_EQ(centre_pixel(button), frame_colors()[0]);
}

TEST_F(Controls, PngButtonWithoutItsPictureShrinksToNothingAndNamesItself) {
    auto* button = new PngButton(host_.get());
    EXPECT_FALSE(button->LoadSkinPng("\\login\\missing.png"));
    EXPECT_EQ(button->size(), QSize(0, 0));
    // The spoken name needs no picture. With this fixture it comes out as the part of the key
    // after the dot, so LoginDlg.Login is spoken as Login; the language text set further down
    // gives a name in the same way.
    button->SetAccessibleKey("LoginDlg.Login");
    EXPECT_EQ(SpokenName(button), QStringLiteral("Login"));
    auto* texted = new PngButton(host_.get());
    texted->SetLangText("LocalSet.BEScancel");
    EXPECT_EQ(SpokenName(texted), QStringLiteral("BEScancel"));
}

// The thumb is 10 wide on a channel of 200, so its centre can travel from 5 to 195, which is 190
// pixels. Position p of 0 to 100 therefore has its centre at 5 + p * 190 / 100: position 50 stands
// at 100, position 60 at 119.
TEST_F(Controls, SliderPlacesTheThumbAndDragsWithoutJumping) {
    CBitmapSlider slider(nullptr, 77);
    ASSERT_TRUE(slider.SetChannelImages(strip(200, 10, {QColor(220, 220, 220)}),
                                        strip(200, 10, {QColor(40, 120, 220)})));
    QImage thumb = strip(10, 10, {QColor(250, 130, 0)});
    thumb.setPixelColor(0, 0, Qt::white);  // the key colour: transparent
    ASSERT_TRUE(slider.SetThumbImages(thumb, thumb));
    EXPECT_EQ(slider.size(), QSize(200, 11));
    slider.SetRange(0, 100);
    slider.SetPos(50);
    EXPECT_EQ(slider.PosToPixel(50), 100);
    slider.show();
    ASSERT_TRUE(test_support::WaitWindowExposed(&slider));
    const QImage picture = slider.grab().toImage();
    // With its centre at 100 the thumb covers about x 95 to 104, so 96 and 104 test both of its
    // ends, while 90 and 110 below are just outside it.
    EXPECT_EQ(picture.pixelColor(96, 5), QColor(250, 130, 0));
    EXPECT_EQ(picture.pixelColor(104, 5), QColor(250, 130, 0));
    EXPECT_EQ(picture.pixelColor(90, 5), QColor(40, 120, 220));    // active part, left of the thumb
    EXPECT_EQ(picture.pixelColor(110, 5), QColor(220, 220, 220));  // channel, right of it

    // Both signals carry the slider's id, here 77, as the first argument and the position as the
    // second. Moving comes while the thumb is dragged and Moved once the button is released.
    QSignalSpy moving(&slider, &CBitmapSlider::Moving);
    QSignalSpy moved(&slider, &CBitmapSlider::Moved);
    // Three pixels from the centre: the offset is kept, the thumb stays.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(103, 5));
    EXPECT_EQ(slider.GetPos(), 50);
    EXPECT_EQ(moving.count(), 0);
    QTest::mouseMove(&slider, QPoint(122, 5));  // centre 119: (119 - 5) / 190 * 100
    EXPECT_EQ(slider.GetPos(), 60);
    ASSERT_EQ(moving.count(), 1);
    EXPECT_EQ(moving.last().at(0).toInt(), 77);
    EXPECT_EQ(moving.last().at(1).toInt(), 60);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(122, 5));
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.last().at(1).toInt(), 60);
    // Far from the thumb: it jumps to the pointer.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(195, 5));
    // After the drag the thumb's centre is at 119, so 195 is far off it. The jump puts the centre
    // under the pointer: (195 - 5) / 190 * 100 = 100, the end of the range.
    EXPECT_EQ(slider.GetPos(), 100);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(195, 5));
}

// The cases run in order on one slider, each starting from the position the one before it left, so
// reordering them changes the expected values. No range is set, so the ends of 0 and 100 are the
// slider's defaults.
TEST_F(Controls, SliderKeysClampAndAlwaysReport) {
    CBitmapSlider slider(nullptr, 5);
    ASSERT_TRUE(slider.SetChannelImages(strip(200, 10, {Qt::gray}), strip(200, 10, {Qt::blue})));
    ASSERT_TRUE(slider.SetThumbImages(strip(10, 10, {Qt::red}), strip(10, 10, {Qt::red})));
    slider.SetPos(30);
    slider.show();
    ASSERT_TRUE(test_support::WaitWindowExposed(&slider));
    QSignalSpy moved(&slider, &CBitmapSlider::Moved);
    struct Case {
        Qt::Key key;
        int expected;
    };
    // From 30, PageDown adds 20 to give 50, Right adds 1 and Up takes 1 away. Down at 100, and
    // Home and PageUp at 0, cannot move the thumb any further, yet each must still send Moved.
    const Case cases[] = {{Qt::Key_PageDown, 50}, {Qt::Key_Right, 51}, {Qt::Key_Up, 50},
                          {Qt::Key_End, 100},     {Qt::Key_Down, 100}, {Qt::Key_Home, 0},
                          {Qt::Key_Home, 0},      {Qt::Key_PageUp, 0}};
    for (const Case& c : cases) {
        const int before = moved.count();
        QTest::keyClick(&slider, c.key);
        EXPECT_EQ(slider.GetPos(), c.expected) << c.key;
        ASSERT_EQ(moved.count(), before + 1) << c.key;  // also when nothing changed
        EXPECT_EQ(moved.last().at(1).toInt(), c.expected);
    }
    // The active picture is valid, so it is the null channel picture alone that gets the pair
    // refused.
    EXPECT_FALSE(slider.SetChannelImages(QImage(), strip(200, 10, {Qt::blue})));
}

// A press sends 3024 plus the zone's number, so zone 3 sends 3027, and the release sends the stop
// command 3029. Zone 4 sends its 3028 at the press and nothing at the release.
TEST_F(Controls, RoundPadSendsTheCommandsOfItsZones) {
    EXPECT_EQ(RoundZoneAt(QPoint(127, 10)), 3);  // zones 3 and 4 overlap: 3 wins
    EXPECT_EQ(RoundZoneAt(QPoint(8, 0)), 0);
    EXPECT_EQ(RoundZoneAt(QPoint(42, 10)), kRoundNoZone);  // right edges are outside
    EXPECT_EQ(RoundZoneAt(QPoint(200, 33)), 1);
    EXPECT_EQ(RoundZoneAt(QPoint(201, 10)), kRoundNoZone);
    CRoundButtonCtrl pad;
    pad.resize(210, 40);
    pad.show();
    ASSERT_TRUE(test_support::WaitWindowExposed(&pad));
    QSignalSpy commands(&pad, &CRoundButtonCtrl::Command);
    // Returns the ids sent since the last call and empties the spy, so each expectation sees only
    // its own press and release.
    auto sent = [&] {
        std::vector<int> ids;
        for (const auto& args : commands)
            ids.push_back(args.at(0).toInt());
        commands.clear();
        return ids;
    };
    QTest::mousePress(&pad, Qt::LeftButton, {}, QPoint(127, 10));
    QTest::mouseRelease(&pad, Qt::LeftButton, {}, QPoint(127, 10));
    EXPECT_EQ(sent(), (std::vector<int>{3027, 3029}));
    QTest::mousePress(&pad, Qt::LeftButton, {}, QPoint(100, 30));
    QTest::mouseRelease(&pad, Qt::LeftButton, {}, QPoint(100, 30));
    EXPECT_EQ(sent(), (std::vector<int>{3028}));  // zone 4 has no stop
    for (int zone = 0; zone < 3; ++zone) {
        const QPoint inside = RoundZones()[zone].center();
        QTest::mousePress(&pad, Qt::LeftButton, {}, inside);
        QTest::mouseRelease(&pad, Qt::LeftButton, {}, inside);
        EXPECT_EQ(sent(), (std::vector<int>{3024 + zone, 3029})) << zone;
    }
    // This point is on the 210 by 40 pad but in no zone, so neither the press nor the release may
    // send anything, not even a stop.
    QTest::mousePress(&pad, Qt::LeftButton, {}, QPoint(205, 38));
    QTest::mouseRelease(&pad, Qt::LeftButton, {}, QPoint(205, 38));
    EXPECT_TRUE(sent().empty());
}

// The pictures must be saved before the pad is made: it already has the background's size of 210
// by 36 straight after construction. Normal, hovered and pressed pictures differ in colour, so one
// pixel tells them apart.
TEST_F(Controls, RoundPadDrawsTheHoveredAndPressedPictures) {
    const QImage zone_picture = strip(20, 20, {QColor(10, 10, 10)});
    for (int zone = 0; zone < kRoundZoneCount; ++zone) {
        const std::string base = "roundCtrl/" + std::to_string(zone);
        save_skin(base + ".bmp", strip(20, 20, {QColor(10, 10, 10)}));
        save_skin(base + "_hv.bmp", strip(20, 20, {QColor(0, 160, 0)}));
        save_skin(base + "_dn.bmp", strip(20, 20, {QColor(160, 0, 0)}));
    }
    save_skin("roundCtrl/PTZOperate.bmp", strip(210, 36, {QColor(250, 250, 250)}));
    CRoundButtonCtrl pad;
    EXPECT_EQ(pad.size(), QSize(210, 36));
    pad.show();
    ASSERT_TRUE(test_support::WaitWindowExposed(&pad));
    // Five pixels in from the zone's corner lies inside its 20 by 20 picture, so the same point
    // serves for the pointer and for the pixel that is read.
    const QPoint in_zone2 = RoundZones()[2].topLeft() + QPoint(5, 5);
    QTest::mouseMove(&pad, in_zone2);
    EXPECT_EQ(pad.HoveredZone(), 2);
    EXPECT_EQ(pad.grab().toImage().pixelColor(in_zone2), QColor(0, 160, 0));
    QTest::mousePress(&pad, Qt::LeftButton, {}, in_zone2);
    EXPECT_EQ(pad.grab().toImage().pixelColor(in_zone2), QColor(160, 0, 0));
    QTest::mouseRelease(&pad, Qt::LeftButton, {}, in_zone2);
    EXPECT_EQ(pad.grab().toImage().pixelColor(RoundZones()[0].topLeft() + QPoint(5, 5)),
              QColor(10, 10, 10));
}

// A pad given less room than its pictures (the tool strip's band) draws
// them scaled down whole, and a press lands on the zone drawn under it.
TEST_F(Controls, RoundPadScaledToItsRoomKeepsItsZonesUnderThePointer) {
    save_skin("roundCtrl/PTZOperate.bmp", strip(210, 36, {QColor(250, 250, 250)}));
    for (int zone = 0; zone < kRoundZoneCount; ++zone)
        save_skin("roundCtrl/" + std::to_string(zone) + "_hv.bmp",
                  strip(20, 20, {QColor(0, 160, 0)}));
    CRoundButtonCtrl pad;
    // The smaller of the two ratios decides the scale: 600 / 210 is about 2.9 but 18 / 36 is 0.5.
    // At one half, the 210 by 36 background is drawn as 105 by 18.
    pad.resize(600, 18);
    pad.show();
    ASSERT_TRUE(test_support::WaitWindowExposed(&pad));
    EXPECT_DOUBLE_EQ(pad.Scale(), 0.5);
    EXPECT_EQ(pad.PictureSize(), QSize(105, 18));
    QSignalSpy commands(&pad, &CRoundButtonCtrl::Command);
    for (int zone = 0; zone < kRoundZoneCount; ++zone) {
        SCOPED_TRACE(zone);
        // A point inside this zone only and its picture, at half scale.
        const QPoint natural[] = {{20, 10}, {180, 10}, {60, 10}, {140, 10}, {100, 10}};
        // Each point is given in the pictures' own size and halved to where it is drawn, so (140,
        // 10) for zone 3 becomes (70, 5). The points for zones 3 and 4 keep out of the part where
        // those two overlap.
        const QPoint scaled(natural[zone].x() / 2, natural[zone].y() / 2);
        QTest::mouseMove(&pad, scaled);
        EXPECT_EQ(pad.HoveredZone(), zone);
        EXPECT_EQ(pad.grab().toImage().pixelColor(scaled), QColor(0, 160, 0));
        commands.clear();
        QTest::mousePress(&pad, Qt::LeftButton, {}, scaled);
        QTest::mouseRelease(&pad, Qt::LeftButton, {}, scaled);
        ASSERT_FALSE(commands.isEmpty());
        // Only the first command is compared, because the release may add a stop after it.
        EXPECT_EQ(commands.first().at(0).toInt(), kRoundFirstCommand + zone);
    }
    // Beyond the drawn pictures nothing is pressed.
    commands.clear();
    // The drawn pictures end at x 105, so x 300 is still on the 600 wide pad but beyond all of its
    // zones.
    QTest::mousePress(&pad, Qt::LeftButton, {}, QPoint(300, 9));
    QTest::mouseRelease(&pad, Qt::LeftButton, {}, QPoint(300, 9));
    EXPECT_TRUE(commands.isEmpty());
    // Room enough: drawn as they are, never enlarged.
    pad.resize(400, 80);
    QCoreApplication::processEvents();
    // The room would allow about 1.9 times the size, from 400 / 210, but the scale stops at 1.
    EXPECT_DOUBLE_EQ(pad.Scale(), 1.0);
}

TEST_F(Controls, MyButtonRadiosOfOneGroupAndCheckBoxes) {
    // Two strips of four frames: unchecked on the left, checked on the right.
    std::vector<QColor> colors = frame_colors();
    for (int i = 0; i < 4; ++i)
        colors.push_back(QColor(255, 255, 20 * i));
    // The bitmap holds eight frames of 16 by 16 side by side, so the checked half starts at x = 4
    // * 16 = 64. Loading it returns the size of one frame, not of the whole strip.
    save_bitmap(kMyButtonBitmapId, strip(16, 16, colors));
    auto* first = new CMyButton(CMyButton::Style::kRadio, host_.get());
    auto* second = new CMyButton(CMyButton::Style::kRadio, host_.get());
    auto* box = new CMyButton(CMyButton::Style::kCheckBox, host_.get());
    int x = 0;
    for (CMyButton* b : {first, second, box}) {
        EXPECT_EQ(b->LoadStateBitmap(), QSize(16, 16));
        b->setText(QStringLiteral("item"));
        b->setGeometry(x, 0, 100, 16);
        x += 110;
    }
    show_host();
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(first->Checked());
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(second->Checked());
    // Checking the second radio clears the first. Nothing in the test ties the two together except
    // their style and the host they share.
    EXPECT_FALSE(first->Checked());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(box->FrameX(), 64 + 16);  // checked strip, hovered frame
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(box->Checked());
    box->setEnabled(false);
    // The second click left the box unchecked, so the disabled frame, number 3, is taken from the
    // left strip: 3 * 16 = 48.
    EXPECT_EQ(box->FrameX(), 3 * 16);
    EXPECT_EQ(SpokenName(box), QStringLiteral("item"));
}

// After each change of the items the list is opened and closed before its width is read. The width
// is the larger of the box's 80 pixels and the widest item, and once grown it is kept, even when
// the long item is gone.
TEST_F(Controls, ComboBoxListWidensForItsLongestItemAndNeverNarrows) {
    CBitComboBox combo;
    combo.resize(80, 24);
    combo.addItem(QStringLiteral("short"));
    combo.show();
    ASSERT_TRUE(test_support::WaitWindowExposed(&combo));
    combo.showPopup();
    combo.hidePopup();
    EXPECT_EQ(combo.DropWidth(), std::max(80, combo.WidestItemWidth()));
    combo.addItem(QStringLiteral("a much longer entry than the box can show"));
    combo.showPopup();
    combo.hidePopup();
    const int widened = combo.DropWidth();
    EXPECT_GT(widened, 80);
    EXPECT_EQ(widened, combo.WidestItemWidth());
    combo.clear();
    combo.addItem(QStringLiteral("x"));
    combo.showPopup();
    combo.hidePopup();
    EXPECT_EQ(combo.DropWidth(), widened);
}

TEST_F(Controls, MessageListTextsFollowTheMessageType) {
    const MessageEntry alarm{QStringLiteral("Door"), QStringLiteral("cam1"), QStringLiteral("raw"),
                             QStringLiteral("12:00"), 3};
    // For an alarm the message type chooses the content: 3 gives the sound text, 1 the body text
    // and 0 the entry's own text. A system message shows its own text whatever the type, and
    // leaves sender and kind empty.
    MessageItemTexts texts = ItemTextsFor(alarm, MessageKind::kAlarm);
    EXPECT_EQ(texts.kind, QStringLiteral("two"));       // type 3 reads as type 2
    EXPECT_EQ(texts.content, QStringLiteral("Sound"));  // and shows the sound text
    EXPECT_EQ(texts.sender, QStringLiteral("cam1"));
    MessageEntry body = alarm;
    body.message_type = 1;
    EXPECT_EQ(ItemTextsFor(body, MessageKind::kAlarm).content, QStringLiteral("Body"));
    body.message_type = 0;
    EXPECT_EQ(ItemTextsFor(body, MessageKind::kAlarm).content, QStringLiteral("raw"));
    const MessageItemTexts system = ItemTextsFor(alarm, MessageKind::kSystem);
    EXPECT_TRUE(system.sender.isEmpty());
    EXPECT_TRUE(system.kind.isEmpty());
    EXPECT_EQ(system.content, QStringLiteral("raw"));

    CTransparentListBox list;
    list.SetItemHeight(70);
    // The list gets its entries through this function, by the number given to AddEntry, and no
    // value means there is no such entry. It refers to alarm by reference, so alarm has to be
    // declared before the list and outlive it.
    list.SetEntrySource([&](int n) -> std::optional<MessageEntry> {
        if (n != 0) return std::nullopt;
        return alarm;
    });
    list.AddEntry(0);
    list.resize(400, 200);
    list.show();
    ASSERT_TRUE(test_support::WaitWindowExposed(&list));
    EXPECT_EQ(list.visualItemRect(list.item(0)).height(), 70);
    // The line along the item's bottom.
    EXPECT_EQ(list.viewport()->grab().toImage().pixelColor(200, 69),
              list.palette().color(QPalette::Mid));
}

// A long time stands whole at the item's right, clear of the edge (and of a
// scroll bar beside it); nothing scrolls sideways.
TEST_F(Controls, MessageListTimesStandWholeInsideTheList) {
    const MessageEntry alarm{QStringLiteral("Door"), QStringLiteral("cam1"), QStringLiteral("raw"),
                             QStringLiteral("2026-12-01 00:00:00"), 0};
    CTransparentListBox list;
    list.SetItemHeight(70);
    list.SetEntrySource([&](int) -> std::optional<MessageEntry> { return alarm; });
    // Six items of 70 pixels need 420 pixels in a list 200 high, which forces the vertical scroll
    // bar.
    for (int i = 0; i < 6; ++i)
        list.AddEntry(i);  // more than fit: a scroll bar shows
    list.resize(400, 200);
    list.show();
    ASSERT_TRUE(test_support::WaitWindowExposed(&list));
    EXPECT_EQ(list.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const QImage image = list.viewport()->grab().toImage();
    // The background is sampled in row 3, just above the rows searched. Anything of another colour
    // in rows 4 to 23 of the right half counts as part of the time.
    const QColor back = image.pixelColor(image.width() / 2 + 20, 3);
    // The limits start the wrong way round, so the first differing pixel sets both, and right
    // staying at -1 means that nothing was drawn.
    int left = image.width(), right = -1;
    for (int y = 4; y < 24; ++y)
        for (int x = image.width() / 2; x < image.width(); ++x)
            if (image.pixelColor(x, y) != back) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, 0) << "no time drawn";
    EXPECT_LE(right, image.width() - 6) << "the time runs to the edge";
    const int time_width = QFontMetrics(look::PixelFont(13)).horizontalAdvance(alarm.time);
    // Drawn glyphs are usually a little narrower than the advance the font reports, so nine tenths
    // of it is enough: for an advance of 130 pixels, 117 must be seen.
    EXPECT_GE(right - left + 1, time_width * 9 / 10) << "the time is cut";
}

TEST_F(Controls, OffscreenSurfaceCopiesItsAreaBack) {
    QImage target(50, 50, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    {
        QPainter painter(&target);
        // The surface is declared after the painter, so at the closing brace it is destroyed first
        // and can still copy its area back through a live painter. Swapping the two would break
        // that.
        CMemDC2 surface(painter, QRect(10, 10, 20, 20), true);
        EXPECT_TRUE(surface.Offscreen());
        surface->fillRect(QRect(15, 15, 5, 5), Qt::red);          // target coordinates
        EXPECT_EQ(target.pixelColor(16, 16), QColor(Qt::white));  // not yet
    }
    EXPECT_EQ(target.pixelColor(16, 16), QColor(Qt::red));
    // This pixel is inside the copied area but was never painted, so the copy must bring the
    // target's white back and not blank it.
    EXPECT_EQ(target.pixelColor(12, 12), QColor(Qt::white));
}

}  // namespace

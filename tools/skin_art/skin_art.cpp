// Draws every picture of the client into a resource folder:
//   skin/cn/..., skin/en/...   the pictures of each language's image folder
//                              (those with words on them differ per language)
//   bitmaps/<id>.png           the program's numbered pictures
//   PIC/...                    the device list's status pictures
// One look for the whole program (its colours are the program's): flat
// shapes, one blue accent, dark ink. Buttons carry no words: the program
// draws a button's words over its picture in its own font, so they follow
// the language files and fit; only the hints' and the login's large
// pictures show words, from the language files.
//
//   skin_art <resource folder>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cstdio>
#include <functional>

#include "corvane/controls/look_colours.h"
#include "glyphs.h"

namespace {

using skin_art::DrawGlyph;
using skin_art::Glyph;

using corvane::controls::look::kAccent;
using corvane::controls::look::kAccentHover;
using corvane::controls::look::kAccentPressed;
using corvane::controls::look::kAccentSoft;
using corvane::controls::look::kBad;
using corvane::controls::look::kBorder;
using corvane::controls::look::kDisabledFill;
using corvane::controls::look::kDisabledInk;
using corvane::controls::look::kGood;
using corvane::controls::look::kInk;
using corvane::controls::look::kInkSoft;
using corvane::controls::look::kSurface;
using corvane::controls::look::kWarn;
// The window's own colour, for pictures that have no transparency and must blend into the window
// behind them.
const QColor kPanel = corvane::controls::look::kWindow;

// Selects both the text table and the skin folder a picture is written to.
enum class Lang { kCn, kEn };

// The two language tables. A missing key falls back to its part after the first dot, so
// "FirstDlg.Title" would show as "Title". A key that is present with an empty value stays empty.
struct Texts {
    QMap<QString, QString> cn, en;
    QString of(Lang lang, const QString& key) const {
        const auto& table = lang == Lang::kCn ? cn : en;
        return table.value(key, key.section('.', 1));
    }
};

// Reads `key=value` lines into a table. Section headers are skipped and not added to the keys, so
// a key must carry its own prefix, as in "FirstDlg.Title". A file that can't be opened gives an
// empty table, which `main` treats as a failure.
QMap<QString, QString> read_language(const QString& path) {
    QMap<QString, QString> table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "skin_art: cannot read %s\n", qPrintable(path));
        return table;
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const int eq = line.indexOf('=');
        // `eq <= 0` drops lines without an equals sign (-1) as well as those with an empty key
        // (0). Comment and section marks count only in the first column.
        if (line.startsWith(';') || line.startsWith('[') || eq <= 0) continue;
        // Only the first equals sign splits the line: "A.B = x=y" gives key "A.B" and value "x=y".
        // A repeated key keeps its last value.
        table.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return table;
}

// The program's font (corvane/controls/look.cpp) for both languages.
QFont font_for(Lang, double pixels, bool bold = false) {
    QFont font;
    // Families are tried in order, so the second serves where the first is not installed or lacks
    // a character.
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("DejaVu Sans")});
    // Sizes are in pixels, so the pictures don't depend on the screen's resolution. Fractions are
    // cut off: 19.5 becomes 19.
    font.setPixelSize(static_cast<int>(pixels));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Draws `text` centred in `box`, shrinking the font until it fits.
void draw_fitted(QPainter& p, const QRectF& box, const QString& text, Lang lang, double pixels,
                 const QColor& color, bool bold = false, int align = Qt::AlignCenter) {
    QFont font = font_for(lang, pixels, bold);
    // Goes down one pixel at a time and stops at 8, so a very long text may still be wider than
    // the box. Only the width is tested; the caller must give a box high enough for the starting
    // size.
    while (font.pixelSize() > 8 && QFontMetricsF(font).horizontalAdvance(text) > box.width())
        font.setPixelSize(font.pixelSize() - 1);
    // The font and pen stay set on the painter afterwards, so a caller that goes on drawing has to
    // set its own.
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, align | Qt::TextSingleLine, text);
}

using FrameDrawer = std::function<void(QPainter&, const QRectF&, int state)>;

// A strip of four frames: normal, hovered, pressed, disabled.
QImage strip(int frame_width, int height, const FrameDrawer& draw) {
    // The frames stand side by side: with a width of 26, the pressed frame (state 2) covers x from
    // 52 to 78.
    QImage image(frame_width * 4, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before shapes with round corners
    // or no back are drawn on it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // All four calls share one painter and nothing clips them to their frame. A drawer must
    // therefore set its own pen and brush for every state and keep inside the rectangle it is
    // given.
    for (int state = 0; state < 4; ++state)
        draw(p, QRectF(state * frame_width, 0, frame_width, height), state);
    return image;
}

// Gives a button's back for a state: 1 is hovered, 2 pressed, 3 disabled, anything else normal.
// Disabled is tested first, so it looks the same for main and ordinary buttons.
QColor fill_for(int state, bool primary) {
    if (state == 3) return kDisabledFill;
    if (primary) return state == 1 ? kAccentHover : state == 2 ? kAccentPressed : kAccent;
    return state == 1 ? kAccentSoft : state == 2 ? QColor(205, 224, 245) : kSurface;
}

// A button's back for words the program draws over it: the accent for the
// main action, white with a border otherwise.
QImage button_back(int w, int h, bool primary) {
    return strip(w, h, [&](QPainter& p, const QRectF& f, int state) {
        // Half a pixel in from the edge, a border one pixel wide falls exactly on the outermost
        // pixels instead of being smeared over two.
        const QRectF body = f.adjusted(0.5, 0.5, -0.5, -0.5);
        // Main and disabled buttons have no border. The others have a grey one at rest and an
        // accent one when hovered or pressed.
        p.setPen(primary || state == 3 ? Qt::NoPen : QPen(state == 0 ? kBorder : kAccent, 1));
        p.setBrush(fill_for(state, primary));
        p.drawRoundedRect(body, 4, 4);
    });
}

// How an icon button treats its back: none at rest, a bordered tile, an accent fill for the chosen
// one, or a dark fill.
enum class IconLook { kPlain, kTile, kSelected, kDark };

// Draws a four-state button with a glyph in the middle. `tint` colours the glyph only in the plain
// and tile looks; hovering and pressing replace it with an accent, and the selected and dark looks
// use white.
QImage icon_button(int w, int h, Glyph glyph, IconLook look, const QColor& tint = kInk) {
    return strip(w, h, [&](QPainter& p, const QRectF& f, int state) {
        const QRectF body = f.adjusted(1, 1, -1, -1);
        QColor ink = tint;
        QColor back = Qt::transparent;
        switch (look) {
            case IconLook::kPlain:
                // A plain button has a back only while hovered or pressed; at rest and disabled
                // the picture behind it shows through.
                back = state == 1   ? kAccentSoft
                       : state == 2 ? QColor(205, 224, 245)
                                    : QColor(Qt::transparent);
                ink = state == 2 ? kAccentPressed : state == 1 ? kAccent : tint;
                break;
            case IconLook::kTile:
                back = state == 1 ? kAccentSoft : state == 2 ? QColor(205, 224, 245) : kSurface;
                ink = state == 0 ? tint : kAccent;
                break;
            case IconLook::kSelected:
                back = state == 2 ? kAccentPressed : state == 1 ? kAccentHover : kAccent;
                ink = Qt::white;
                break;
            case IconLook::kDark:
                back = state == 1 ? QColor(69, 90, 100) : state == 2 ? kAccent : QColor(38, 50, 56);
                ink = Qt::white;
                break;
        }
        // Comes after the switch so that it overrides whatever colours the look chose. The plain
        // look keeps its transparent back and only its glyph goes grey.
        if (state == 3) {
            ink = kDisabledInk;
            if (look != IconLook::kPlain) back = kDisabledFill;
        }
        // Only a tile at rest needs an outline; in the other states its fill sets it off.
        p.setPen(look == IconLook::kTile && state == 0 ? QPen(kBorder, 1) : Qt::NoPen);
        p.setBrush(back);
        p.drawRoundedRect(body, std::min(w, h) * 0.18, std::min(w, h) * 0.18);
        // The margin follows the shorter side. A 40 x 40 button has a body of 38 and a margin of
        // 6.4, which leaves 25.2 for the glyph. In a 75 x 22 button `DrawGlyph` centres a square
        // of about 13 in the wide remainder.
        const double inset = std::min(w, h) * 0.16;
        DrawGlyph(p, body.adjusted(inset, inset, -inset, -inset), glyph, ink);
    });
}

// A tab's rounded back for a state; gives the ink its icon and words take.
QColor draw_tab_back(QPainter& p, const QRectF& f, int state, bool selected) {
    // The selected tab uses the main action's fills, the other one the tile's. Both are overridden
    // by the disabled fill on the line after.
    QColor back = selected ? fill_for(state, true)
                           : (state == 1   ? kAccentSoft
                              : state == 2 ? QColor(205, 224, 245)
                                           : kSurface);
    if (state == 3) back = kDisabledFill;
    // The returned ink must contrast with the back just chosen: white on the accent fills, dark or
    // deep accent on the light ones.
    QColor ink = selected ? Qt::white : (state == 0 ? kInk : kAccentPressed);
    if (state == 3) ink = kDisabledInk;
    p.setPen(selected || state == 3 ? Qt::NoPen : QPen(kBorder, 1));
    p.setBrush(back);
    p.drawRoundedRect(f.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    return ink;
}

// An icon at the left of a wide tab; the program draws its word to the
// right (from x = 22 at a height of 23, 27 at 28). `all_selected`: every
// frame has the selected look (a title that never acts).
QImage icon_tab(int w, int h, Glyph glyph, bool selected, bool all_selected = false) {
    return strip(w, h, [&](QPainter& p, const QRectF& f, int state) {
        // With `all_selected` each frame is drawn as state 0, so the picture doesn't react to the
        // mouse or to being disabled.
        const int shown = all_selected ? 0 : state;
        const QColor ink = draw_tab_back(p, f, shown, selected);
        // These proportions keep the icon clear of the word. At a height of 23 it is 14.3 wide
        // from x = 5.1 and ends at 19.3, before 22; at 28 it ends at 23.5, before 27. Change them
        // only together with the places where the words start.
        const double icon = h * 0.62;
        DrawGlyph(p, QRectF(f.left() + h * 0.22, f.top() + (h - icon) / 2, icon, icon), glyph, ink);
    });
}

// An icon at the top of a tall narrow tab; the program draws its word below
// (from y = 34).
QImage stacked_tab(int w, int h, Glyph glyph, bool selected) {
    return strip(w, h, [&](QPainter& p, const QRectF& f, int state) {
        const QColor ink = draw_tab_back(p, f, state, selected);
        // At a width of 45 the icon is 22.5 high and starts 8 down, so it ends at 30.5, above the
        // word at 34.
        const double icon = w * 0.5;
        DrawGlyph(p, QRectF(f.left() + (w - icon) / 2, f.top() + 8, icon, icon), glyph, ink);
    });
}

// A channel button's chip; the program writes its number on it.
QImage number_chip(int w, int h) {
    return strip(w, h, [&](QPainter& p, const QRectF& f, int state) {
        const QRectF body = f.adjusted(1, 1, -1, -1);
        // Nothing here depends on the channel, so one picture serves each number.
        QColor back = state == 1 ? kAccentSoft : state == 2 ? kAccent : kSurface;
        if (state == 3) back = kDisabledFill;
        p.setPen(state == 0 ? QPen(kBorder, 1) : Qt::NoPen);
        p.setBrush(back);
        p.drawRoundedRect(body, 3, 3);
    });
}

// Draws a sliding switch: a pill-shaped track with a round knob at the right when on, at the left
// when off. Hovering and pressing change only the track's shade; disabled also dims the knob.
QImage switch_button(int w, int h, bool on) {
    return strip(w, h, [&](QPainter& p, const QRectF& f, int state) {
        const QRectF track = f.adjusted(2, 3, -2, -3);
        QColor back = on ? (state == 1   ? kAccentHover
                            : state == 2 ? kAccentPressed
                                         : kAccent)
                         : (state == 1   ? QColor(176, 190, 197)
                            : state == 2 ? QColor(144, 164, 174)
                                         : QColor(207, 216, 220));
        if (state == 3) back = kDisabledFill;
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        // The knob leaves 2 pixels all round. In a 44 x 22 frame the track is 40 x 16 and the knob
        // 12, placed at x = 28 for on and x = 4 for off.
        const double knob = track.height() - 4;
        const double x = on ? track.right() - 2 - knob : track.left() + 2;
        p.setBrush(state == 3 ? QColor(245, 245, 245) : QColor(Qt::white));
        p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    });
}

// A picture with a big glyph and a line of words below it (hints).
QImage hint_picture(int w, int h, Glyph glyph, const QString& title, const QString& body,
                    Lang lang) {
    // An opaque image that isn't cleared first, because the gradient below covers every pixel of
    // it.
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(236, 244, 252));
    sky.setColorAt(1, QColor(250, 252, 255));
    p.fillRect(image.rect(), sky);
    // The parts are stacked by fractions of the height. At 260 the disc behind the glyph spans
    // about 16 to 140, the title starts at 143 and the body at 177. Enlarging the icon would push
    // the disc into the title.
    const double icon = h * 0.32;
    p.setPen(Qt::NoPen);
    p.setBrush(kAccentSoft);
    p.drawEllipse(QPointF(w / 2.0, h * 0.3), icon * 0.75, icon * 0.75);
    DrawGlyph(p, QRectF(w / 2.0 - icon / 2, h * 0.3 - icon / 2, icon, icon), glyph, kAccent);
    draw_fitted(p, QRectF(16, h * 0.55, w - 32, h * 0.12), title, lang, h * 0.075, kInk, true);
    // The title shrinks to fit on one line, but the body keeps its size and wraps, so a long text
    // needs more lines within its fifth of the height. Font and pen are set again because
    // `draw_fitted` changed them.
    QFont font = font_for(lang, h * 0.05);
    p.setFont(font);
    p.setPen(kInkSoft);
    p.drawText(QRectF(24, h * 0.68, w - 48, h * 0.2),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, body);
    return image;
}

// Counts the pictures that could not be written. `save` goes on after a failure, so one run
// reports them all, and `main` turns the count into the exit code.
int failures = 0;

// Writes one picture, with the format taken from the path's suffix, and creates its folder when
// needed. Any painter on the image must have ended first.
void save(const QString& path, const QImage& image) {
    // The result is not checked here: if the folder can't be made, the write below fails and is
    // counted.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString suffix = QFileInfo(path).suffix().toLower();
    QImage out = image;
    if (suffix != QLatin1String("png")) {
        // BMP and JPEG carry no transparency: flatten onto white.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        // The temporary painter ends with this statement, so `flat` is free to be converted on the
        // next line.
        QPainter(&flat).drawImage(0, 0, image);
        out = flat.convertToFormat(QImage::Format_RGB888);
    }
    // Quality 92 applies to JPEG only; -1 leaves the other formats at Qt's default.
    if (!out.save(path, nullptr, suffix == QLatin1String("jpg") ? 92 : -1)) {
        std::fprintf(stderr, "skin_art: cannot write %s\n", qPrintable(path));
        ++failures;
    }
}

// Holds what the drawing methods share: the resource folder and the texts. Both must be filled in
// before a method is called. The methods change neither, and each one writes its own group of
// files.
struct Painter {
    QString root;
    Texts texts;

    // `root` is joined as it stands, and these parts bring their own slashes.
    QString skin(Lang lang) const { return root + (lang == Lang::kCn ? "/skin/cn/" : "/skin/en/"); }
    QString t(Lang lang, const char* key) const { return texts.of(lang, QString::fromLatin1(key)); }

    // For pictures with words on them: `make` runs once per language and each result goes to that
    // language's folder.
    void both(const QString& relative, const std::function<QImage(Lang)>& make) const {
        for (Lang lang : {Lang::kCn, Lang::kEn})
            save(skin(lang) + relative, make(lang));
    }
    // For pictures without words: the same image is written to both language folders under one
    // name.
    void same(const QString& relative, const QImage& image) const {
        for (Lang lang : {Lang::kCn, Lang::kEn})
            save(skin(lang) + relative, image);
    }

    void login() const {
        same("login/login.png", button_back(72, 24, true));
        same("login/Locallog.png", button_back(72, 24, true));
        same("login/quxiao.png", button_back(72, 24, false));
        same("login/sure.png", button_back(72, 24, true));
        same("login/close.png", icon_button(20, 20, Glyph::kClose, IconLook::kPlain));
        // The accent tint shows at rest only; hovered and pressed frames take the plain look's own
        // colours.
        same("login/ysd.png", icon_button(42, 44, Glyph::kPlay, IconLook::kPlain, kAccent));
        both("login/denlubg01.bmp", [&](Lang l) {
            QImage image(600, 300, QImage::Format_RGB32);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillRect(image.rect(), kSurface);
            // The gradient runs corner to corner over the left 290 of 600 pixels; the rest keeps
            // the surface colour for the controls.
            QLinearGradient brand(0, 0, 290, 300);
            brand.setColorAt(0, kAccent);
            brand.setColorAt(1, QColor(18, 84, 150));
            p.fillRect(QRect(0, 0, 290, 300), brand);
            p.setPen(Qt::NoPen);
            // White at 30 of 255, about 12 percent, so the two circles only lighten the gradient
            // under them.
            p.setBrush(QColor(255, 255, 255, 30));
            p.drawEllipse(QPointF(60, 260), 120, 120);
            p.drawEllipse(QPointF(270, 20), 70, 70);
            DrawGlyph(p, QRectF(105, 60, 80, 80), Glyph::kCamera, Qt::white);
            draw_fitted(p, QRectF(20, 150, 250, 36), QStringLiteral("Corvane"), Lang::kEn, 30,
                        Qt::white, true);
            // The one part of this picture that depends on the language, and the reason it is made
            // by `both`.
            draw_fitted(p, QRectF(20, 190, 250, 24), t(l, "CorvaneDlg.TOESetTitle"), l, 15,
                        QColor(220, 235, 250));
            // No heading on the white panel: the same picture stands behind the
            // sign-in, register and find-password panels.
            return image;
        });
    }

    void centre_strip() const {
        // Pairs each file name with its glyph. The names are a poor guide: Add and Small are the
        // zoom buttons, AD and SM the focus, QuanBig and QuanSmall the iris.
        const std::pair<const char*, Glyph> icons[] = {
            {"CenterPic/quanpin.png", Glyph::kFullScreen},
            {"CenterPic/set.png", Glyph::kGear},
            {"CenterPic/Add.png", Glyph::kZoomIn},
            {"CenterPic/Small.png", Glyph::kZoomOut},
            {"CenterPic/AD.png", Glyph::kFocusNear},
            {"CenterPic/SM.png", Glyph::kFocusFar},
            {"CenterPic/QuanBig.png", Glyph::kIrisOpen},
            {"CenterPic/QuanSmall.png", Glyph::kIrisClose},
            {"CenterPic/Ctishi.png", Glyph::kPanTilt},
        };
        for (const auto& [name, glyph] : icons)
            same(name, icon_button(26, 26, glyph, IconLook::kPlain));
    }

    void channel_picker() const {
        // The narrow picker lays the same buttons out in two columns.
        for (int n = 1; n <= 32; ++n) {
            // The loop writes 32 numbers under two names into two folders, 128 files in all, all
            // with the same chip.
            same(QStringLiteral("ChannelNum/%1.png").arg(n), number_chip(30, 24));
            same(QStringLiteral("ChannelNum/S%1.png").arg(n), number_chip(30, 24));
        }
        // The empty prefix gives "Add.png" and "Less.png" for the wide picker, "S" the same pair
        // for the narrow one.
        for (const char* prefix : {"", "S"}) {
            same(QStringLiteral("ChannelNum/%1Add.png").arg(prefix),
                 icon_button(30, 24, Glyph::kPlus, IconLook::kTile));
            same(QStringLiteral("ChannelNum/%1Less.png").arg(prefix),
                 icon_button(30, 24, Glyph::kMinus, IconLook::kTile));
        }
    }

    void device_panel() const {
        // Tool buttons that differ only in their glyph; a new one needs just a line in this table.
        const std::pair<const char*, Glyph> tools[] = {
            {"DownPic/DevSet.png", Glyph::kGear},      {"DownPic/TkVideos.png", Glyph::kVideo},
            {"DownPic/TkPhotos.png", Glyph::kCamera},  {"DownPic/Screen.png", Glyph::kGrid4},
            {"DownPic/ScreenOne.png", Glyph::kSingle}, {"DownPic/Screen9.png", Glyph::kGrid9},
            {"DownPic/Screen16.png", Glyph::kGrid16},  {"DownPic/a.png", Glyph::kTrash},
            {"DownPic/b.png", Glyph::kPlus},           {"DownPic/r.png", Glyph::kRefresh},
            {"DownPic/tishi.png", Glyph::kInfo},       {"DownPic/UpDate.png", Glyph::kRefresh},
        };
        for (const auto& [name, glyph] : tools)
            same(name, icon_button(30, 30, glyph, IconLook::kTile));
        // The recordings browser's two modes, 78 x 23 above its list: an icon
        // and a short word (their spoken names are the full texts).
        same("DownPic/LocaPlay.png", icon_tab(78, 23, Glyph::kDisk, false));
        same("DownPic/InitPlay.png", icon_tab(78, 23, Glyph::kVideo, false));
        // The good-state colour is a tint, so the tick shows it at rest and turns to an accent
        // under the mouse.
        same("DownPic/SamePwd.png", icon_button(18, 18, Glyph::kCheck, IconLook::kPlain, kGood));
        // Two names share each switch picture: Open and on show it switched on, Close and off
        // switched off.
        same("DownPic/Open.png", switch_button(44, 22, true));
        same("DownPic/on.png", switch_button(44, 22, true));
        same("DownPic/Close.png", switch_button(44, 22, false));
        same("DownPic/off.png", switch_button(44, 22, false));
        // Settings groups and their pages: a tile each, and the chosen look.
        const std::pair<const char*, Glyph> groups[] = {
            {"DownPic/10.png", Glyph::kShield},  {"DownPic/11.png", Glyph::kNetwork},
            {"DownPic/12.png", Glyph::kSliders}, {"DownPic/13.png", Glyph::kMail},
            {"DownPic/14.png", Glyph::kBell},    {"DownPic/15.png", Glyph::kCloud},
        };
        // The settings container's groups: tiles a size up from their pages'.
        for (const auto& [name, glyph] : groups)
            same(name, icon_button(48, 48, glyph, IconLook::kTile, kAccent));
        // Each page has a normal picture and, where `selected` is not null, a second one for the
        // chosen page. The numbers of the two don't follow from each other (1005 goes with 10002),
        // so the pairs have to be listed.
        const struct {
            const char* normal;
            const char* selected;
            Glyph glyph;
        } pages[] = {
            {"DownPic/1001.png", "DownPic/10001.png", Glyph::kInfo},
            {"DownPic/1005.png", "DownPic/10002.png", Glyph::kGear},
            {"DownPic/1003.png", "DownPic/10003.png", Glyph::kClock},
            {"DownPic/1002.png", "DownPic/10004.png", Glyph::kPower},
            {"DownPic/1004.png", nullptr, Glyph::kList},
            {"DownPic/2001.png", "DownPic/20001.png", Glyph::kNetwork},
            {"DownPic/2002.png", "DownPic/20002.png", Glyph::kWifi},
            {"DownPic/5002.png", "DownPic/30001.png", Glyph::kBell},
            {"DownPic/3003.png", "DownPic/30002.png", Glyph::kImage},
            {"DownPic/3004.png", "DownPic/30003.png", Glyph::kCalendar},
            {"DownPic/5007.png", "DownPic/40001.png", Glyph::kDisk},
            {"DownPic/400020.png", "DownPic/40002.png", Glyph::kMessage},
            {"DownPic/3001.png", nullptr, Glyph::kSingle},
            {"DownPic/3002.png", nullptr, Glyph::kList},
            {"DownPic/4001.png", nullptr, Glyph::kMail},
            {"DownPic/5001.png", nullptr, Glyph::kVideo},
            {"DownPic/5003.png", nullptr, Glyph::kBell},
            {"DownPic/5004.png", nullptr, Glyph::kNetwork},
            {"DownPic/5005.png", nullptr, Glyph::kShield},
            {"DownPic/5006.png", nullptr, Glyph::kCamera},
        };
        for (const auto& page : pages) {
            same(page.normal, icon_button(40, 40, page.glyph, IconLook::kTile));
            // Skips pages without a chosen look; a null name would leave only the folder as the
            // path to write to.
            if (page.selected)
                same(page.selected, icon_button(40, 40, page.glyph, IconLook::kSelected));
        }
        // Buttons the program writes its words on.
        for (const char* name :
             {"DownPic/SaveSet.png", "DownPic/Using.png", "DownPic/SureSmall.png",
              "DownPic/Return.png", "DownPic/UpdateInfo.png", "DownPic/Defult.png"})
            same(name, button_back(80, 26, true));
        // Its words are the longest of them.
        same("DownPic/AddTask.png", button_back(104, 26, true));
        // The cloud browser's tabs stand beside its thumbnails, 45 x 72: the
        // icon over a short word the program writes.
        same("DownPic/AlarVideo.png", stacked_tab(45, 72, Glyph::kBell, false));
        // The trailing S marks the selected tab. Its size and glyph match the unselected one, so
        // the icon stays in place when the tab changes.
        same("DownPic/AlarVideoS.png", stacked_tab(45, 72, Glyph::kBell, true));
        same("DownPic/PlanVideo.png", stacked_tab(45, 72, Glyph::kCalendar, false));
        same("DownPic/PlanVideoS.png", stacked_tab(45, 72, Glyph::kCalendar, true));
    }

    void navigation() const {
        // The bar's place for it is square, like its neighbours: an icon alone
        // (its spoken name comes from the language text).
        same("LeftTopPic/MainUI.png", icon_button(40, 40, Glyph::kHome, IconLook::kTile));
        same("LeftTopPic/SeeVideos.png", icon_button(40, 40, Glyph::kVideo, IconLook::kTile));
        same("LeftTopPic/SeePhotos.png", icon_button(40, 40, Glyph::kPhoto, IconLook::kTile));
        same("LeftTopPic/SetAll.png", icon_button(40, 40, Glyph::kGear, IconLook::kTile));
        // The message viewer's tabs: square tiles with their words on labels
        // underneath, like the settings page's tabs.
        same("LeftTopPic/AlarMsg.png", icon_button(55, 55, Glyph::kBell, IconLook::kTile));
        same("LeftTopPic/SysMsg.png", icon_button(55, 55, Glyph::kMessage, IconLook::kTile));
        same("LeftTopPic/10004.png", icon_button(55, 55, Glyph::kBell, IconLook::kSelected));
        same("LeftTopPic/10005.png", icon_button(55, 55, Glyph::kMessage, IconLook::kSelected));
        // Page buttons sit in 75 x 22 places under the message and cloud lists.
        same("LeftTopPic/PrevPage.png", icon_button(75, 22, Glyph::kArrowLeft, IconLook::kTile));
        same("LeftTopPic/NextPage.png", icon_button(75, 22, Glyph::kArrowRight, IconLook::kTile));
        // At 14 x 14 the glyph has only about 7.5 pixels, where a twelfth of the side would be
        // 0.6; the minimum stroke of 1.5 in `DrawGlyph` applies here.
        same("LeftTopPic/PointTo.png",
             icon_button(14, 14, Glyph::kTriangleRight, IconLook::kPlain, kAccent));
        same("LeftTopPic/TestOne.png", icon_button(64, 64, Glyph::kCamera, IconLook::kTile));
        same("LeftTopPic/TestTwo.png", icon_button(64, 64, Glyph::kSliders, IconLook::kTile));
        same("LeftTopPic/TestThree.png", icon_button(64, 64, Glyph::kMessage, IconLook::kTile));
        same("RightTopPic/DelCloudFile.png", icon_button(28, 28, Glyph::kTrash, IconLook::kTile));
        // Drawn with the selected look in all four frames, because it serves as a title and not as
        // a button.
        same("RightTopPic/PlayBack.png", icon_tab(150, 28, Glyph::kCloud, true, true));
        // The cloud page's fold button stands in the 15 px between its list and
        // its browser.
        same("RightTopPic/left.png", icon_button(14, 40, Glyph::kArrowLeft, IconLook::kTile));
        same("RightTopPic/yun.png", icon_button(64, 30, Glyph::kCloud, IconLook::kTile, kAccent));
        same("sliderbar/se1.png", icon_button(24, 24, Glyph::kSun, IconLook::kPlain));
        same("sliderbar/se2.png", icon_button(24, 24, Glyph::kContrast, IconLook::kPlain));
        same("sliderbar/s3.png", icon_button(24, 24, Glyph::kDrop, IconLook::kPlain));
        same("sliderbar/s4.png", icon_button(24, 24, Glyph::kPalette, IconLook::kPlain));
    }

    // Draws the pad's background once, then cuts each button's picture out of it so that the
    // buttons blend in when placed on the pad. That gives 5 zones in 3 looks, each saved for both
    // languages.
    void pan_tilt_pad() const {
        QImage back(210, 36, QImage::Format_RGB32);
        back.fill(QColor(212, 212, 212));
        {
            // The inner block ends this painter before `back` is saved and used as a source below.
            QPainter p(&back);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(226, 230, 233));
            p.drawRoundedRect(QRectF(4, 1, 202, 34), 17, 17);
        }
        same("roundCtrl/PTZOperate.bmp", back);
        // The order of the entries is the file number: 0 left, 1 right, 2 up, 3 down, 4 centre. A
        // QRect made from two points includes both, so (8, 0) to (41, 33) is 34 x 34 pixels.
        const struct {
            QRect zone;
            Glyph glyph;
        } zones[] = {
            {QRect(QPoint(8, 0), QPoint(41, 33)), Glyph::kArrowLeft},
            {QRect(QPoint(167, 0), QPoint(200, 33)), Glyph::kArrowRight},
            {QRect(QPoint(47, 0), QPoint(78, 28)), Glyph::kArrowUp},
            {QRect(QPoint(126, 0), QPoint(167, 25)), Glyph::kArrowDown},
            {QRect(QPoint(87, 0), QPoint(128, 33)), Glyph::kPanTilt},
        };
        for (int n = 0; n < 5; ++n) {
            const QSize size = zones[n].zone.size();
            for (int look = 0; look < 3; ++look) {
                QImage image(size, QImage::Format_RGB32);
                // The pad's own background under each zone.
                QPainter p(&image);
                // Copies the zone's part of the pad to the picture's corner, so what shows around
                // the rounded body continues the pad without a seam.
                p.drawImage(QPoint(0, 0), back, zones[n].zone);
                p.setRenderHint(QPainter::Antialiasing);
                const QRectF body = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(2, 2, -2, -2);
                p.setPen(Qt::NoPen);
                p.setBrush(look == 0 ? kSurface : look == 1 ? kAccentSoft : kAccent);
                p.drawRoundedRect(body, 6, 6);
                // Inset twice: a 34 pixel zone has a body of 30 and leaves 22 for the glyph.
                DrawGlyph(p, body.adjusted(4, 4, -4, -4), zones[n].glyph,
                          look == 2 ? QColor(Qt::white) : kInk);
                // The painter must let go of the image before it is written; its own scope would
                // end only after the save.
                p.end();
                // Look 0 has no suffix, so zone 0 is saved as 0.bmp, 0_hv.bmp when hovered and
                // 0_dn.bmp when pressed.
                const char* suffix = look == 0 ? "" : look == 1 ? "_hv" : "_dn";
                same(QStringLiteral("roundCtrl/%1%2.bmp").arg(n).arg(QLatin1String(suffix)), image);
            }
        }
    }

    // Draws one step of an eight-dot spinner: the dot numbered `frame` is the brightest and those
    // behind it fade. `frame` is expected to be 0 to 7. The language is not used, as there are no
    // words.
    QImage wait_frame(int frame, Lang) const {
        QImage image(320, 108, QImage::Format_RGB32);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(image.rect(), kSurface);
        p.setPen(QPen(kBorder, 1));
        // A one pixel outline reaches one pixel beyond an integer rectangle at the right and
        // bottom, so the rectangle is shortened to keep it inside the image.
        p.drawRect(image.rect().adjusted(0, 0, -1, -1));
        const QPointF centre(160, 60);
        for (int i = 0; i < 8; ++i) {
            // Subtracting 90 puts dot 0 at the top; with y downwards, higher numbers go clockwise.
            const double angle = (i * 45 - 90) * M_PI / 180;
            // Steps since the bright spot passed this dot. In frame 2, dot 2 has age 0, dot 1 age
            // 1 and dot 3 age 7. Adding 8 keeps the remainder from being negative.
            const int age = (frame - i + 8) % 8;
            QColor dot = kAccent;
            // Opacity falls from 255 at age 0 to 59 at age 7, and the radius below from 5 to 2.55,
            // so the oldest dot is still visible.
            dot.setAlpha(255 - age * 28);
            p.setPen(Qt::NoPen);
            p.setBrush(dot);
            p.drawEllipse(centre + QPointF(22 * std::cos(angle), 22 * std::sin(angle)),
                          5 - age * 0.35, 5 - age * 0.35);
        }
        return image;
    }

    void hints() const {
        for (Lang lang : {Lang::kCn, Lang::kEn}) {
            // Each language folder holds both hint pictures; the user's
            // language chooses which one is shown.
            save(skin(lang) + "MSDHtml/NullTiShi.bmp",
                 hint_picture(420, 260, Glyph::kCamera, texts.of(Lang::kCn, "FirstDlg.Title"),
                              texts.of(Lang::kCn, "FirstDlg.TiShi"), Lang::kCn));
            save(skin(lang) + "MSDHtml/EnNullTiShi.bmp",
                 hint_picture(420, 260, Glyph::kCamera, texts.of(Lang::kEn, "FirstDlg.Title"),
                              texts.of(Lang::kEn, "FirstDlg.TiShi"), Lang::kEn));
            // Still pictures taken from the spinner, half a turn apart.
            save(skin(lang) + "MSDHtml/wait.bmp", wait_frame(0, lang));
            save(skin(lang) + "MSDHtml/waitsend.bmp", wait_frame(4, lang));
        }
    }

    // Writes the numbered pictures into one folder shared by both languages. The number is the
    // file name, so each picture must keep its own. Blocks and `end` calls close each painter
    // before its image is saved.
    void program_bitmaps() const {
        const QString dir = root + "/bitmaps/";
        {
            QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
            icon.fill(Qt::transparent);
            QPainter p(&icon);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(kAccent);
            p.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
            DrawGlyph(p, QRectF(12, 12, 40, 40), Glyph::kCamera, Qt::white);
            p.end();
            save(dir + "146.png", icon);
        }
        save(dir + "190.png",
             strip(20, 20, [](QPainter& p, const QRectF& f, int state) {
                 // The fourth frame is cut off by the `copy` below, which keeps only the first 60
                 // pixels, so nothing is drawn for it.
                 if (state == 3) return;
                 const QColor ink = state == 0 ? kInkSoft : state == 1 ? kAccent : kAccentPressed;
                 QPen pen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                 p.setPen(pen);
                 // The three points make a chevron 10 wide and 5 high that points down, since y
                 // grows downwards.
                 const QPointF c = f.center();
                 p.drawPolyline(
                     QPolygonF({c + QPointF(-5, -2), c + QPointF(0, 3), c + QPointF(5, -2)}));
             }).copy(0, 0, 60, 20));
        {
            // Check and radio strips: four frames unchecked, four checked, on
            // magenta (the transparent colour).
            // Drawn smooth on transparency first, then each pixel either kept
            // (softened onto white) or made magenta: a smooth edge drawn on
            // magenta would leave a fringe that is not the transparent colour.
            QImage art(128, 16, QImage::Format_ARGB32);
            art.fill(Qt::transparent);
            QPainter p(&art);
            p.setRenderHint(QPainter::Antialiasing);
            for (int checked = 0; checked < 2; ++checked) {
                for (int state = 0; state < 4; ++state) {
                    // Unchecked boxes fill the first 64 pixels, checked ones the next: checked and
                    // hovered starts at 64 + 16 + 1.5 = 81.5. With its outline a box spans 0.9 to
                    // 15.1 of its 16 pixel cell, so it never touches the next one.
                    const QRectF f(checked * 64 + state * 16 + 1.5, 1.5, 13, 13);
                    QColor edge = state == 3 ? kDisabledInk : state == 0 ? kInkSoft : kAccent;
                    QColor fill = state == 3 ? kDisabledFill
                                  : checked  ? (state == 2 ? kAccentPressed : kAccent)
                                             : kSurface;
                    // A checked box is outlined in its own fill and looks solid; unchecked and
                    // disabled ones show the edge colour.
                    p.setPen(QPen(checked && state != 3 ? fill : edge, 1.2));
                    p.setBrush(fill);
                    p.drawRoundedRect(f, 3, 3);
                    if (checked)
                        DrawGlyph(p, f.adjusted(1, 1, -1, -1), Glyph::kCheck,
                                  state == 3 ? kDisabledInk : QColor(Qt::white));
                }
            }
            // Painting has to be finished before the pixels are read back below.
            p.end();
            QImage boxes(art.size(), QImage::Format_RGB32);
            for (int y = 0; y < art.height(); ++y) {
                for (int x = 0; x < art.width(); ++x) {
                    const QColor c = art.pixelColor(x, y);
                    const double a = c.alphaF();
                    // Pixels less than half covered become pure magenta, the others are blended
                    // onto white as c * a + (1 - a). A channel of 0.2 at alpha 0.75 gives 0.15 +
                    // 0.25 = 0.4; a fully opaque pixel keeps its colour.
                    boxes.setPixelColor(
                        x, y,
                        a < 0.5 ? QColor(255, 0, 255)
                                : QColor::fromRgbF(c.redF() * a + (1 - a), c.greenF() * a + (1 - a),
                                                   c.blueF() * a + (1 - a)));
                }
            }
            save(dir + "274.png", boxes);
        }
        {
            QImage selection(8, 8, QImage::Format_RGB32);
            selection.fill(kAccentSoft);
            save(dir + "565.png", selection);
        }
        {
            // The navigation bar stands on the window's own colour.
            QImage back(64, 64, QImage::Format_RGB32);
            back.fill(kPanel);
            save(dir + "216.png", back);
        }
        // The alarm pop-up's background: a strip to drag it by over a light
        // panel for its five lines of text.
        {
            QImage popup(280, 146, QImage::Format_RGB32);
            popup.fill(kSurface);
            QPainter p(&popup);
            p.fillRect(QRect(0, 0, 280, 30), kAccent);
            p.setPen(kBorder);
            // Drawn after the accent strip so that the border runs round the whole picture, strip
            // included.
            p.drawRect(popup.rect().adjusted(0, 0, -1, -1));
            p.end();
            save(dir + "240.png", popup);
        }
        // Writes 256 to 263, one spinner frame each in turning order. The language passed makes no
        // difference.
        for (int i = 0; i < 8; ++i)
            save(dir + QString::number(256 + i) + ".png", wait_frame(i, Lang::kEn));
        // The title comes from the language file, but the sentence below it is fixed here, so 238
        // and 243 must be changed together.
        save(dir + "238.png",
             hint_picture(466, 255, Glyph::kCloud, texts.of(Lang::kCn, "OpenTishi.WinTitle"),
                          QStringLiteral(
                              "在设备设置的“云存储”中为设备开通云存储后，即可在这里查看云端录像。"),
                          Lang::kCn));
        save(dir + "243.png",
             hint_picture(
                 466, 255, Glyph::kCloud, texts.of(Lang::kEn, "OpenTishi.WinTitle"),
                 QStringLiteral("Turn on cloud storage for a device under Device settings > Cloud "
                                "storage, then its recordings appear here."),
                 Lang::kEn));
        // The Wi-Fi list's signal icons: 350 below 10, then 351 to 354 and
        // 349 for the full signal; four bars lit by strength.
        {
            // Pairs a picture number with how many bars are lit. The numbers don't rise with the
            // signal: 350 has none lit, 354 has four and 349 has all five.
            const std::pair<int, int> icons[] = {{350, 0}, {351, 1}, {352, 2},
                                                 {353, 3}, {354, 4}, {349, 5}};
            for (const auto& [id, level] : icons) {
                QImage icon(32, 32, QImage::Format_ARGB32_Premultiplied);
                icon.fill(Qt::transparent);
                QPainter p(&icon);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                for (int bar = 0; bar < 5; ++bar) {
                    // Bars are 6, 11.5, 17, 22.5 and 28 high and share a baseline at 29, so the
                    // tallest starts at 1 in the 32 pixel icon.
                    const double height = 6 + bar * 5.5;
                    p.setBrush(bar < level ? kAccent : kDisabledFill);
                    p.drawRoundedRect(QRectF(3 + bar * 5.5, 29 - height, 4, height), 1, 1);
                }
                p.end();
                save(dir + QString::number(id) + ".png", icon);
            }
        }
        // The picture slider: channel, active channel, thumb, active thumb.
        {
            QImage channel(200, 12, QImage::Format_RGB32), active(200, 12, QImage::Format_RGB32);
            // The list holds pointers, so the loop paints the images themselves and not copies.
            // Each painter ends with its turn of the loop, before the saves.
            for (auto [image, colour] :
                 {std::pair{&channel, QColor(207, 216, 220)}, {&active, kAccent}}) {
                image->fill(kPanel);
                QPainter p(image);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(colour);
                // A groove 4 pixels high, centred in the 12 pixel picture; the window colour above
                // and below hides the picture's edges.
                p.drawRoundedRect(QRectF(0, 4, 200, 4), 2, 2);
            }
            save(dir + "401.png", channel);
            save(dir + "402.png", active);
            QImage thumb(12, 12, QImage::Format_RGB32), thumb_active(12, 12, QImage::Format_RGB32);
            for (auto [image, colour] :
                 {std::pair{&thumb, kAccent}, {&thumb_active, kAccentPressed}}) {
                // The top-left pixel's colour is the transparent one.
                image->fill(QColor(255, 0, 255));
                QPainter p(image);
                // Smoothing is off because edge pixels mixed with magenta would differ from the
                // transparent colour and show as a pink rim.
                p.setRenderHint(QPainter::Antialiasing, false);
                p.setPen(Qt::white);
                p.setBrush(colour);
                // With its outline the circle covers pixels 1 to 11, so the top-left pixel keeps
                // the transparent colour.
                p.drawEllipse(QRect(1, 1, 10, 10));
            }
            save(dir + "403.png", thumb);
            save(dir + "404.png", thumb_active);
        }
    }

    // Writes the device list's pictures as JPEG. They carry no transparency, so each one is filled
    // completely, the state dots with white.
    void device_pictures() const {
        const QString dir = root + "/PIC/";
        // The device list's state dots: on line, off line, a new password
        // needed, and a ring while the device is still being tested.
        const struct {
            const char* name;
            QColor colour;
            bool ring;
        } badges[] = {{"11.jpg", kGood, false},
                      {"22.jpg", kBad, false},
                      {"33.jpg", kWarn, false},
                      {"44.jpg", kAccent, true}};
        for (const auto& b : badges) {
            QImage badge(18, 18, QImage::Format_RGB32);
            badge.fill(Qt::white);
            QPainter p(&badge);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(b.ring ? QPen(b.colour, 3) : QPen(Qt::NoPen));
            p.setBrush(b.ring ? QBrush(Qt::NoBrush) : QBrush(b.colour));
            // The ring's 3 pixel pen reaches 1.5 beyond its rectangle, from 2 to 16, so the ring
            // is exactly as large as the filled dots.
            p.drawEllipse(b.ring ? QRectF(3.5, 3.5, 11, 11) : QRectF(2, 2, 14, 14));
            p.end();
            save(dir + b.name, badge);
        }
        QImage bar(258, 30, QImage::Format_RGB32);
        bar.fill(QColor(38, 50, 56));
        save(dir + "BKColor.jpg", bar);
        QImage play(258, 146, QImage::Format_RGB32);
        {
            QPainter p(&play);
            p.setRenderHint(QPainter::Antialiasing);
            QLinearGradient g(0, 0, 0, 146);
            g.setColorAt(0, QColor(69, 90, 100));
            g.setColorAt(1, QColor(38, 50, 56));
            p.fillRect(play.rect(), g);
            DrawGlyph(p, QRectF(99, 43, 60, 60), Glyph::kPlay, QColor(255, 255, 255, 220));
        }
        // The same picture is saved under both names.
        save(dir + "play.jpg", play);
        save(dir + "default.jpg", play);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Fonts and text painting need this object, although no window opens. It also takes Qt's own
    // options, such as -platform, out of `argc`, so the check below counts only what is left.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: skin_art <resource folder>\n");
        return 2;
    }
    Painter painter;
    // The folder is used as given, and must already hold the language files read next.
    painter.root = QString::fromLocal8Bit(argv[1]);
    painter.texts.cn = read_language(painter.root + "/Language/SimpChinese.lang");
    painter.texts.en = read_language(painter.root + "/Language/SimpEnglish.lang");
    // Stops before anything is drawn if either table is empty, because the pictures with words
    // need both. An unreadable file has already been reported by then; a readable one without
    // entries ends here with no message.
    if (painter.texts.cn.isEmpty() || painter.texts.en.isEmpty()) return 1;
    // The groups write separate files and don't build on each other, so their order is free.
    painter.login();
    painter.centre_strip();
    painter.channel_picker();
    painter.device_panel();
    painter.navigation();
    painter.pan_tilt_pad();
    painter.hints();
    painter.program_bitmaps();
    painter.device_pictures();
    // The exit code is 0 only if every picture was written, 1 if a write failed or the texts were
    // missing, and 2 for wrong usage, so a build step can stop on it.
    return failures == 0 ? 0 : 1;
}

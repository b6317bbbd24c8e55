// glimra_demo: a dialog with every control type the skin engine paints,
// skinned with a skin drawn here in code, saved as a screenshot.
//
//   glimra_demo [OUTPUT.png]   (default glimra_demo.png; runs offscreen)
#include <zlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <cstdio>
#include <string>

#include "glimra/glimra.h"
#include "tools/glimra_demo/bsk_writer.h"

namespace {

using glimra_test::Bytes;

// A framed, shaded picture: darker edge, lighter body, in the given hue.
Bytes picture(int w, int h, uint32_t base) {
    // BmpSpec::colour is a plain function pointer, so the lambda cannot capture the arguments and
    // reads them from these statics. Each call overwrites them, which works because bmp_file asks
    // for its pixels before it returns.
    static uint32_t colour_base = 0;
    static int width = 0, height = 0;
    colour_base = base;
    width = w;
    height = h;
    glimra_test::BmpSpec s;
    s.width = w;
    s.height = h;
    s.colour = [](int x, int y) -> uint32_t {
        const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
        // Edge pixels are 60 darker, and the body fades from 40 lighter at the top towards no
        // change at the bottom. At height 24, row 1 gets 40 - 40 / 24 = 39 and row 22 gets 40 -
        // 880 / 24 = 4.
        const int shade = edge ? -60 : 40 - 40 * y / std::max(1, height);
        auto channel = [&](int shift) {
            // Clamped before it is shifted back, so that no channel spills into its neighbour: 224
            // + 39 = 263 becomes 255.
            const int v = static_cast<int>((colour_base >> shift) & 0xFF) + shade;
            return static_cast<uint32_t>(std::clamp(v, 0, 255)) << shift;
        };
        return channel(16) | channel(8) | channel(0);
    };
    return glimra_test::bmp_file(s);
}

// The slot numbers follow the layout strings of body_of: a group with n pictures per state has
// picture g of state s at n * s + g, and single pictures continue after it. Slots not set here are
// written as absent.
Bytes demo_skin() {
    glimra_test::SkinSpec spec;
    const uint32_t hot = 0x0060A0E0, normal = 0x004070B0, pressed = 0x00204880, focus = 0x005088C8,
                   off = 0x00909090;
    const uint32_t states[5] = {normal, hot, pressed, focus, off};
    for (int s = 0; s < 5; ++s)
        spec.pictures[{1, s}] = picture(24, 24, states[s]);  // push
    for (int s = 0; s < 5; ++s)
        spec.pictures[{18, s}] = picture(24, 24, states[s]);  // header
    for (int type : {7, 8})
        for (int s = 0; s < 5; ++s) {
            spec.pictures[{type, 2 * s}] = picture(13, 13, 0x00E0E0E0);
            spec.pictures[{type, 2 * s + 1}] = picture(13, 13, states[s]);
        }
    // These layouts begin with g1, so slots 0 and 3 are states 0 and 3 of the group, and slot 5 is
    // the first single picture behind it.
    for (int type : {2, 5, 15, 16}) {
        spec.pictures[{type, 0}] = picture(24, 24, normal);
        spec.pictures[{type, 3}] = picture(24, 24, hot);
        spec.pictures[{type, 5}] = picture(24, 24, 0x00F4F8FC);
    }
    spec.pictures[{3, 0}] = picture(20, 20, normal);  // combo arrow
    spec.pictures[{3, 5}] = picture(24, 24, 0x00F4F8FC);
    // Type 4 has eight pictures per state, so state 2 fills slots 16 to 23. The two single
    // pictures behind the group, slots 40 and 41, stay absent.
    for (int s = 0; s < 5; ++s) {
        spec.pictures[{4, 8 * s + 0}] = picture(16, 16, states[s]);  // thumbs
        spec.pictures[{4, 8 * s + 1}] = picture(16, 16, states[s]);
        spec.pictures[{4, 8 * s + 2}] = picture(16, 16, 0x00D0D8E0);  // tracks
        spec.pictures[{4, 8 * s + 3}] = picture(16, 16, 0x00D0D8E0);
        for (int g = 4; g < 8; ++g)
            spec.pictures[{4, 8 * s + g}] = picture(16, 16, states[s]);
    }
    // With four pictures per state, slots 0 and 2 both belong to state 0; the other states of
    // types 10 and 13 get none.
    spec.pictures[{10, 0}] = picture(30, 20, 0x00D0D8E0);
    spec.pictures[{10, 2}] = picture(12, 20, hot);
    spec.pictures[{13, 0}] = picture(30, 8, 0x00D0D8E0);
    spec.pictures[{13, 2}] = picture(12, 20, normal);
    for (int s = 0; s < 5; ++s) {
        spec.pictures[{12, 4 * s}] = picture(16, 12, states[s]);
        spec.pictures[{12, 4 * s + 1}] = picture(16, 12, states[s]);
    }
    spec.pictures[{14, 0}] = picture(30, 30, normal);
    // `frame_mode` stays 0, so the writer takes the frame's pictures from `pictures` and would
    // ignore `frame_images`.
    for (int s = 0; s < 3; ++s)
        spec.pictures[{9, 4 * s}] = picture(18, 18, s == 0 ? 0x00C04040 : 0x00E06060);
    spec.pictures[{9, 20}] = picture(120, 90, 0x00305890);
    // text, selected text, hot text, disabled, key (magenta), background
    spec.tail_colours = std::array<uint32_t, 6>{0x00301810, 0x00FFFFFF, 0x00000000,
                                                0x00808080, 0x00FF00FF, 0x00F8F0E8};
    for (int type : {5, 15, 16}) {
        // Red is the low byte here, unlike in the pictures: 0x00C08040 is red 0x40, green 0x80 and
        // blue 0xC0.
        spec.values[{type, 0}] = 0x00C08040;  // selection with focus (0x00BBGGRR)
        spec.values[{type, 1}] = 0x00C0A080;
    }
    spec.frame_values = {{0, 5},  {1, 30}, {2, 5}, {3, 5}, {4, 7},
                         {5, 40}, {6, 40}, {7, 8}, {8, 6}, {9, 0}};
    // B2 keeps its default of 2, and B3 cannot be set here because the writer takes it from
    // `frame_mode`.
    spec.frame_bytes = {{0, 14}, {1, 1}, {4, 0}, {5, 0}};
    return glimra_test::container(glimra_test::skin_stream(spec), 9, Z_DEFAULT_STRATEGY);
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform plugin when it is constructed.
    // It also replaces a value set in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string out = argc > 1 ? argv[1] : "glimra_demo.png";
    // The skin goes through a temporary file beside the output, because SkinLoad takes a path; it
    // is removed after the screenshot.
    const std::string skin = out + ".bsk";
    const Bytes bytes = demo_skin();
    if (FILE* f = std::fopen(skin.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    QDialog dialog;
    dialog.setWindowTitle("glimra: every skinned control");
    // Widgets added to this layout become children of the dialog, which deletes them; that is why
    // none of them is deleted here.
    auto* grid = new QGridLayout(&dialog);
    grid->addWidget(new QPushButton("Push button"), 0, 0);
    auto* check = new QCheckBox("Check box");
    check->setChecked(true);
    grid->addWidget(check, 0, 1);
    auto* radio = new QRadioButton("Radio button");
    radio->setChecked(true);
    grid->addWidget(radio, 0, 2);
    grid->addWidget(new QLineEdit("Edit"), 1, 0);
    auto* combo = new QComboBox;
    combo->addItems({"Combo box", "Second", "Third"});
    grid->addWidget(combo, 1, 1);
    grid->addWidget(new QSpinBox, 1, 2);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setValue(40);
    grid->addWidget(slider, 2, 0);
    auto* progress = new QProgressBar;
    // Relies on the bar's default range of 0 to 100, so it shows 60 per cent.
    progress->setValue(60);
    grid->addWidget(progress, 2, 1);
    grid->addWidget(new QLabel("Static text"), 2, 2);
    auto* list = new QListWidget;
    for (int i = 0; i < 12; ++i)
        list->addItem(QString("List item %1").arg(i));
    list->setCurrentRow(1);
    grid->addWidget(list, 3, 0);
    auto* tree = new QTreeWidget;
    tree->setHeaderLabel("Tree");
    auto* root = new QTreeWidgetItem(tree, {"Root"});
    new QTreeWidgetItem(root, {"Child"});
    tree->expandAll();
    grid->addWidget(tree, 3, 1);
    auto* table = new QTableWidget(6, 2);
    table->setHorizontalHeaderLabels({"List view", "Header"});
    grid->addWidget(table, 3, 2);
    auto* group = new QGroupBox("Group box");
    auto* inner = new QGridLayout(group);
    inner->addWidget(new QScrollBar(Qt::Horizontal), 0, 0);
    grid->addWidget(group, 4, 0, 1, 3);
    dialog.resize(560, 420);

    const std::u16string path(skin.begin(), skin.end());
    if (SkinLoad(path.c_str()) != 1) {
        std::printf("the demo skin did not load\n");
        return 1;
    }
    dialog.show();
    // There is no event loop here, so the events pending after show() are handled by hand before
    // the picture is taken.
    QApplication::processEvents();
    // Qt chooses the image format from the suffix of the output name.
    const bool saved = dialog.grab().save(QString::fromStdString(out));
    std::printf("%s %s\n", saved ? "saved" : "could not save", out.c_str());
    SkinUnLoad();
    std::remove(skin.c_str());
    return saved ? 0 : 1;
}

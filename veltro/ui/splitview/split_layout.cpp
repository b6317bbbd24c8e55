#include "veltro/ui/splitview/split_layout.h"

namespace veltro {
namespace {

struct Span {
    int offset;
    int size;
};

// `length` from `start` cut into `parts` spans: each takes (length left) /
// (parts left), so the remainder goes to the later spans.
std::vector<Span> cut(int start, int length, int parts) {
    std::vector<Span> spans;
    int left = length;
    int at = start;
    for (int i = 0; i < parts; ++i) {
        const int size = left / (parts - i);
        spans.push_back({at, size});
        at += size;
        left -= size;
    }
    return spans;
}

// A pane in a cell: one pixel less to the right and below.
QRect pane_in(const Span& x, const Span& y) {
    return QRect(x.offset, y.offset, x.size - 1, y.size - 1);
}

std::vector<QRect> grid(int rows, int columns, int width, int height) {
    const auto ys = cut(1, height, rows);
    const auto xs = cut(1, width, columns);
    std::vector<QRect> cells;
    for (const Span& y : ys)
        for (const Span& x : xs)
            cells.push_back(pane_in(x, y));
    return cells;
}

// One large pane with `side` panes beside it, `side` under it and one in
// the corner; the small panes are 1/(side + 1) of each side.
std::vector<QRect> large_and_border(int side, int width, int height) {
    const int small_w = width / (side + 1);
    const int small_h = height / (side + 1);
    const Span big_x{1, width - small_w};
    const Span big_y{1, height - small_h};
    const Span right{1 + big_x.size, small_w};
    const Span bottom{1 + big_y.size, small_h};
    std::vector<QRect> cells{pane_in(big_x, big_y)};
    for (const Span& y : cut(1, big_y.size, side))
        cells.push_back(pane_in(right, y));
    for (const Span& x : cut(1, big_x.size, side))
        cells.push_back(pane_in(x, bottom));
    cells.push_back(pane_in(right, bottom));
    return cells;
}

std::vector<QRect> two_over_eight(int width, int height) {
    const auto halves = cut(1, height, 2);
    std::vector<QRect> cells;
    for (const Span& x : cut(1, width, 2))
        cells.push_back(pane_in(x, halves[0]));
    for (const Span& y : cut(halves[1].offset, halves[1].size, 2))
        for (const Span& x : cut(1, width, 4))
            cells.push_back(pane_in(x, y));
    return cells;
}

std::vector<QRect> sixteen_with_large_five(int width, int height) {
    std::vector<QRect> cells = grid(4, 4, width, height);
    // Pane 5 (second row, second column) takes the cells of 5, 6, 9 and 10.
    cells[5] = QRect(cells[5].topLeft(), cells[10].bottomRight());
    return cells;
}

}  // namespace

int split_pane_count(int rows, int columns) {
    if (columns != 0) return rows * columns;
    switch (rows) {
        case 1:
            return 6;
        case 2:
            return 8;
        case 3:
            return 10;
        case 4:
            return 16;
        case 6:
            return 36;
        case 9:
            return 108;
        default:
            return 0;
    }
}

std::optional<std::vector<QRect>> split_layout_cells(int rows, int columns, QSize client) {
    // The panes start at (1, 1).
    const int width = client.width() - 1;
    const int height = client.height() - 1;
    if (columns != 0) {
        if (rows <= 0 || columns < 0 || rows * columns > kMaxPanes) return std::nullopt;
        return grid(rows, columns, width, height);
    }
    switch (rows) {
        case 1:
            return large_and_border(2, width, height);
        case 2:
            return large_and_border(3, width, height);
        case 3:
            return two_over_eight(width, height);
        case 4:
            return sixteen_with_large_five(width, height);
        default:
            return std::nullopt;
    }
}

int split_layout_raised_pane(int rows, int columns) {
    return columns == 0 && rows == 4 ? 5 : -1;
}

}  // namespace veltro

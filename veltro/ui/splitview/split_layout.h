// The geometry of the split view's layouts, without widgets.
//
// A grid of rows x columns, or one of the special layouts that a row count
// with 0 columns names:
//   (1, 0)  6 panes: a large pane 0 over two thirds each way, panes 1 and 2
//           stacked beside it, 3 and 4 under it, 5 in the corner;
//   (2, 0)  8 panes: the same with quarters (1..3 beside, 4..6 under, 7);
//   (3, 0) 10 panes: 0 and 1 over the top half, 2..9 in two rows of four;
//   (4, 0) 16 panes: a 4 x 4 grid with pane 5 over four cells (on top of
//           panes 6, 9 and 10);
//   (6, 0) and (9, 0) count 36 and 108 panes but lay nothing out.
// Cells start at (1, 1); each row takes (height left) / (rows left) and each
// column (width left) / (columns left), so remainders go to the later rows
// and columns; a pane is its cell less one pixel right and below, so the
// gaps show the border colour.
#pragma once

#include <optional>
#include <vector>

#include <QRect>
#include <QSize>

namespace veltro {

// The most panes a split view has (and a grid may hold).
inline constexpr int kMaxPanes = 108;
// Larger row and column requests are clamped to these.
inline constexpr int kMaxLayoutRows = 10;
inline constexpr int kClampedRows = 9;
inline constexpr int kMaxLayoutColumns = 12;

// Panes of a layout: rows x columns when columns is not 0; else by rows:
// 1 -> 6, 2 -> 8, 3 -> 10, 4 -> 16, 6 -> 36, 9 -> 108, any other -> 0.
int split_pane_count(int rows, int columns);

// The pane rectangles of a layout in a client area of `client`, index =
// pane index. Empty (nullopt) when the layout moves no pane: a grid of more
// than kMaxPanes, or 0 columns with a row count of no special layout.
std::optional<std::vector<QRect>> split_layout_cells(int rows, int columns, QSize client);

// The special layout whose pane lies over the others ((4, 0): pane 5), or
// -1.
int split_layout_raised_pane(int rows, int columns);

}  // namespace veltro

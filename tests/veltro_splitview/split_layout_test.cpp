// The split view's geometry: pane counts, the special layouts and every
// grid up to 108 panes.
#include <gtest/gtest.h>

#include "veltro/ui/splitview/split_layout.h"

namespace veltro {
namespace {

// 401 x 301 leaves 400 x 300 from (1, 1).
const QSize kClient(401, 301);

struct CountCase {
    int rows, columns, panes;
};

TEST(SplitLayout, PaneCounts) {
    const CountCase cases[] = {
        {2, 2, 4},  {9, 12, 108}, {10, 12, 120}, {1, 1, 1},   {1, 0, 6}, {2, 0, 8},
        {3, 0, 10}, {4, 0, 16},   {6, 0, 36},    {9, 0, 108}, {5, 0, 0}, {0, 0, 0},
    };
    for (const CountCase& c : cases)
        EXPECT_EQ(split_pane_count(c.rows, c.columns), c.panes) << c.rows << "x" << c.columns;
}

struct CellsCase {
    int rows, columns;
    std::vector<std::pair<int, QRect>> panes;  // some panes of the layout
    size_t count;
};

TEST(SplitLayout, SpecialLayoutsAndGrids) {
    const CellsCase cases[] = {
        {2, 2, {{0, QRect(1, 1, 199, 149)}, {3, QRect(201, 151, 199, 149)}}, 4},
        // Two thirds each way for pane 0; the remainders go to later spans.
        {1,
         0,
         {{0, QRect(1, 1, 266, 199)},
          {1, QRect(268, 1, 132, 99)},
          {2, QRect(268, 101, 132, 99)},
          {3, QRect(1, 201, 132, 99)},
          {4, QRect(134, 201, 133, 99)},
          {5, QRect(268, 201, 132, 99)}},
         6},
        {2, 0, {{0, QRect(1, 1, 299, 224)}, {7, QRect(301, 226, 99, 74)}}, 8},
        {3,
         0,
         {{0, QRect(1, 1, 199, 149)},
          {1, QRect(201, 1, 199, 149)},
          {2, QRect(1, 151, 99, 74)},
          {9, QRect(301, 226, 99, 74)}},
         10},
        // Pane 5 over the cells of 5, 6, 9 and 10.
        {4,
         0,
         {{4, QRect(1, 76, 99, 74)}, {5, QRect(101, 76, 199, 149)}, {15, QRect(301, 226, 99, 74)}},
         16},
    };
    for (const CellsCase& c : cases) {
        const auto cells = split_layout_cells(c.rows, c.columns, kClient);
        ASSERT_TRUE(cells) << c.rows << "x" << c.columns;
        ASSERT_EQ(cells->size(), c.count);
        for (const auto& [index, rect] : c.panes)
            EXPECT_EQ((*cells)[static_cast<size_t>(index)], rect)
                << c.rows << "x" << c.columns << " pane " << index;
    }
    EXPECT_EQ(split_layout_raised_pane(4, 0), 5);
    EXPECT_EQ(split_layout_raised_pane(4, 4), -1);
}

TEST(SplitLayout, LayoutsThatMoveNothing) {
    EXPECT_FALSE(split_layout_cells(10, 12, kClient));  // 120 panes
    EXPECT_FALSE(split_layout_cells(6, 0, kClient));
    EXPECT_FALSE(split_layout_cells(9, 0, kClient));
    EXPECT_FALSE(split_layout_cells(5, 0, kClient));
}

// Every grid up to 108 panes tiles the client area: panes inside it, none
// overlapping, and panes plus their one-pixel gaps cover it exactly.
TEST(SplitLayout, EveryGridTilesTheView) {
    const QSize client(1001, 701);
    for (int rows = 1; rows <= 10; ++rows) {
        for (int columns = 1; columns <= 12; ++columns) {
            const auto cells = split_layout_cells(rows, columns, client);
            if (rows * columns > kMaxPanes) {
                EXPECT_FALSE(cells) << rows << "x" << columns;
                continue;
            }
            ASSERT_TRUE(cells) << rows << "x" << columns;
            ASSERT_EQ(cells->size(), static_cast<size_t>(rows * columns));
            int64_t covered = 0;
            for (size_t i = 0; i < cells->size(); ++i) {
                const QRect& r = (*cells)[i];
                EXPECT_TRUE(QRect(1, 1, 1000, 700).contains(r)) << rows << "x" << columns;
                covered += int64_t{r.width() + 1} * (r.height() + 1);
                for (size_t j = i + 1; j < cells->size(); ++j)
                    EXPECT_FALSE(r.intersects((*cells)[j])) << rows << "x" << columns;
            }
            EXPECT_EQ(covered, 1000 * 700) << rows << "x" << columns;
        }
    }
}

}  // namespace
}  // namespace veltro

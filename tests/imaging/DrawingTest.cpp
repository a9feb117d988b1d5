// Lines, rectangles, fill, invert and flips on whole 96 x 77 level maps.
#include "imaging/Drawing.h"
#include "tests/imaging/LevelArt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using imaging::Levels;
using imaging::Point;
using levelart::Laid;
using levelart::SameMap;
using levelart::White;

// One expected line: its ends a and b, and art rows whose top-left pixel goes at artAt, '#'
// marking a drawn pixel. For lines inside the slot, artAt is the smaller x and the smaller y of
// the two ends: "north", (10, 10) to (10, 6), starts its five rows at (10, 6).
struct LineCase {
    const char* name;
    Point a;
    Point b;
    Point artAt;
    std::vector<std::string> art;
};

TEST(DrawLine, EightDirectionsFromEitherEndGiveTheSamePixels) {
    // In "a half in the middle", (0, 0) to (2, 1), the middle pixel lies at y 0.5, and the art
    // puts it on row 0 from both ends, so the tie must break the same way in either direction. The
    // clipped case keeps only (1, 0) and (0, 1), the part of (-2, 3) to (2, -1) inside the slot.
    const std::vector<LineCase> cases = {
        {"east", {10, 10}, {14, 10}, {10, 10}, {"#####"}},
        {"north", {10, 10}, {10, 6}, {10, 6}, {"#", "#", "#", "#", "#"}},
        {"south-east, shallow", {10, 10}, {14, 12}, {10, 10}, {"##...", "..#..", "...##"}},
        {"north-east, shallow", {10, 10}, {14, 8}, {10, 8}, {"...##", "..#..", "##..."}},
        {"south-west, shallow", {10, 10}, {6, 12}, {6, 10}, {"...##", "..#..", "##..."}},
        {"north-west, shallow", {10, 10}, {6, 8}, {6, 8}, {"##...", "..#..", "...##"}},
        {"south-east, steep", {10, 10}, {12, 14}, {10, 10}, {"#..", "#..", ".#.", "..#", "..#"}},
        {"north-east, steep", {10, 10}, {12, 6}, {10, 6}, {"..#", "..#", ".#.", "#..", "#.."}},
        {"south-west, steep", {10, 10}, {8, 14}, {8, 10}, {"..#", "..#", ".#.", "#..", "#.."}},
        {"north-west, steep", {10, 10}, {8, 6}, {8, 6}, {"#..", "#..", ".#.", "..#", "..#"}},
        {"diagonal", {10, 10}, {13, 7}, {10, 7}, {"...#", "..#.", ".#..", "#..."}},
        {"a half in the middle", {0, 0}, {2, 1}, {0, 0}, {"##.", "..#"}},
        {"one pixel", {95, 76}, {95, 76}, {95, 76}, {"#"}},
        {"ends outside, clipped", {-2, 3}, {2, -1}, {0, 0}, {".#", "#."}},
    };
    for (const LineCase& c : cases) {
        // Each case is drawn with grey 0 onto two fresh white maps, once from each end, and both
        // must equal the one expected map, so rounding that depends on the direction fails.
        const Levels expected = Laid(c.art, c.artAt);
        Levels forward = White();
        imaging::DrawLine(forward, c.a, c.b, 0);
        Levels backward = White();
        imaging::DrawLine(backward, c.b, c.a, 0);
        EXPECT_TRUE(SameMap(forward, expected)) << c.name << ", drawn from a to b";
        EXPECT_TRUE(SameMap(backward, expected)) << c.name << ", drawn from b to a";
    }
}

// Every line between points on and around the slot: the same pixels from
// either end, both ends included, one pixel a step and each step 8-connected.
TEST(LinePixels, AnyLineIsSymmetricConnectedAndIncludesBothEnds) {
    // Columns and rows beyond both edges of the 96 x 77 slot, on them, just inside and in the
    // middle: 72 ends, 5184 lines, each also checked from its other end.
    const std::vector<int> xs = {-7, 0, 1, 5, 30, 47, 94, 95, 101};
    const std::vector<int> ys = {-3, 0, 2, 9, 38, 75, 76, 80};
    for (int ax : xs) {
        for (int ay : ys) {
            for (int bx : xs) {
                for (int by : ys) {
                    const Point a{ax, ay};
                    const Point b{bx, by};
                    const auto forward = imaging::LinePixels(a, b);
                    const auto backward = imaging::LinePixels(b, a);
                    // Sets, because the backward list runs in the other order; equal sets mean the
                    // same pixels.
                    std::set<std::pair<int, int>> f, r;
                    for (Point p : forward) {
                        f.insert({p.x, p.y});
                    }
                    for (Point p : backward) {
                        r.insert({p.x, p.y});
                    }
                    const std::string what = "line (" + std::to_string(ax) + ", " +
                                             std::to_string(ay) + ") - (" + std::to_string(bx) +
                                             ", " + std::to_string(by) + ")";
                    ASSERT_EQ(f, r) << what;
                    // A set smaller than its list means a pixel came twice.
                    ASSERT_EQ(f.size(), forward.size()) << what << ": a pixel listed twice";
                    // Neighbouring pixels differ by at most one in x and in y, so a line has no
                    // gaps, diagonal steps included.
                    for (std::size_t i = 1; i < forward.size(); ++i) {
                        ASSERT_LE(std::abs(forward[i].x - forward[i - 1].x), 1) << what;
                        ASSERT_LE(std::abs(forward[i].y - forward[i - 1].y), 1) << what;
                    }
                    // Only with both ends in the slot is nothing clipped: then there is one pixel
                    // per step along the longer axis, e.g. (0, 0) to (95, 76) gives max(95, 76) +
                    // 1 = 96 pixels, and both ends are among them.
                    if (imaging::InSlot(a) && imaging::InSlot(b)) {
                        ASSERT_EQ(forward.size(),
                                  static_cast<std::size_t>(
                                      std::max(std::abs(bx - ax), std::abs(by - ay)) + 1))
                            << what;
                        ASSERT_TRUE(f.count({ax, ay}) == 1 && f.count({bx, by}) == 1) << what;
                    }
                }
            }
        }
    }
}

TEST(DrawLine, FarOutsideIsClippedWithoutWalkingTheWholeLine) {
    Levels drawn = White();
    // Both ends lie on y = x, so what lands in the map is the diagonal from (0, 0) down to the
    // bottom row, which the loop below sets pixel by pixel with grey 1.
    imaging::DrawLine(drawn, {-100000, -100000}, {100000, 100000}, 1);
    Levels expected = White();
    for (int i = 0; i < imaging::TargetHeight; ++i) {
        imaging::SetPoint(expected, {i, i}, 1);
    }
    EXPECT_TRUE(SameMap(drawn, expected));
    // An end as far out as 1 << 30 is refused with out_of_range, though ends at 100000 are drawn;
    // grey 4 is refused with invalid_argument.
    EXPECT_THROW(imaging::DrawLine(drawn, {0, 0}, {1 << 30, 5}, 0), std::out_of_range);
    EXPECT_THROW(imaging::DrawLine(drawn, {0, 0}, {5, 5}, 4), std::invalid_argument);
}

TEST(DrawRectangle, AnyCornerOrderOutlinedOrFilledAndClipped) {
    struct Case {
        const char* name;
        Point a;
        Point b;
        bool filled;
        Point artAt;
        std::vector<std::string> art;
    };
    // Clipped outlines keep only the edges inside: (-3, -3) to (2, 2) leaves the column x = 2 and
    // the row y = 2, and nothing is drawn along the slot's own border.
    const std::vector<Case> cases = {
        {"outline", {5, 5}, {9, 8}, false, {5, 5}, {"#####", "#...#", "#...#", "#####"}},
        {"filled", {5, 5}, {9, 8}, true, {5, 5}, {"#####", "#####", "#####", "#####"}},
        {"one pixel", {3, 4}, {3, 4}, false, {3, 4}, {"#"}},
        {"one row", {3, 4}, {6, 4}, false, {3, 4}, {"####"}},
        {"over the top-left corner", {-3, -3}, {2, 2}, false, {0, 0}, {"..#", "..#", "###"}},
        {"over the bottom-right corner",
         {93, 74},
         {99, 80},
         false,
         {93, 74},
         {"###", "#..", "#.."}},
        {"filled over the bottom-right corner",
         {93, 74},
         {99, 80},
         true,
         {93, 74},
         {"###", "###", "###"}},
    };
    for (const Case& c : cases) {
        const Levels expected = Laid(c.art, c.artAt);
        // The other two corners: for (5, 5) and (9, 8) they are (5, 8) and (9, 5). Drawing between
        // either opposite pair, either way round, must give the same rectangle.
        const Point other1{c.a.x, c.b.y};
        const Point other2{c.b.x, c.a.y};
        const std::vector<std::pair<Point, Point>> orders = {
            {c.a, c.b}, {c.b, c.a}, {other1, other2}, {other2, other1}};
        for (const auto& [from, to] : orders) {
            Levels drawn = White();
            imaging::DrawRectangle(drawn, from, to, 0, c.filled);
            EXPECT_TRUE(SameMap(drawn, expected))
                << c.name << ", from (" << from.x << ", " << from.y << ") to (" << to.x << ", "
                << to.y << ")";
        }
    }
}

TEST(FloodFill, StopsAtOtherGreysAndTheEdgesAndNeverCrossesADiagonal) {
    // '.' is white; the ring's '+' pixels leave its four corners white, and the '-' inside is a
    // single pixel of another grey.
    const std::vector<std::string> ring = {
        ".+++++.", "+.....+", "+.-...+", "+.....+", ".+++++.",
    };
    const Levels start = Laid(ring, {0, 0});
    struct Case {
        const char* name;
        Point from;
        std::uint8_t grey;
        std::vector<std::string> art;  // the whole slot is white beyond it
        // When set, the expected map starts filled with the fill grey instead of white, and the
        // art is laid over it.
        bool outsideFilled;
    };
    const std::vector<Case> cases = {
        // The ring's corners are open only diagonally: the inside stays apart.
        {"inside the ring",
         {3, 1},
         0,
         {".+++++.", "+#####+", "+#-###+", "+#####+", ".+++++."},
         false},
        {"a one-pixel island of another grey",
         {2, 2},
         0,
         {".+++++.", "+.....+", "+.#...+", "+.....+", ".+++++."},
         false},
        {"the ring itself", {1, 0}, 1, ring, false},
        {"outside, to every edge",
         {50, 40},
         0,
         // The top-left corner is cut off by the ring and the slot's edges.
         {".+++++#", "+.....+", "+.-...+", "+.....+", "#+++++#"},
         true},
    };
    for (const Case& c : cases) {
        Levels filled = start;
        // Each case fills a fresh copy of the ring map.
        const bool changed = imaging::FloodFill(filled, c.from, c.grey);
        Levels expected = White();
        if (c.outsideFilled) {
            expected.fill(c.grey);
        }
        expected = Laid(c.art, {0, 0}, expected);
        EXPECT_TRUE(SameMap(filled, expected)) << c.name;
        // The return must be true exactly when a pixel changed; the ring case with grey 1 expects
        // the map unchanged and so a false return.
        EXPECT_EQ(changed, filled != start) << c.name;
    }
    Levels unchanged = start;
    // Seeds one pixel beyond the left and right edges return false and leave the map as it was.
    EXPECT_FALSE(imaging::FloodFill(unchanged, {-1, 3}, 0));
    EXPECT_FALSE(imaging::FloodFill(unchanged, {96, 3}, 0));
    EXPECT_EQ(unchanged, start);
}

TEST(WholePicture, InvertAndFlipsMoveEveryPixelWhereItBelongs) {
    const Levels start = Laid({"#+-"}, {0, 0});
    Levels inverted = start;
    imaging::Invert(inverted);
    Levels expected;
    expected.fill(0);
    // Inverted, the white background becomes the all-0 map and each mark its opposite: '#' and '.'
    // trade places, as do '+' and '-'.
    EXPECT_TRUE(SameMap(inverted, Laid({".-+"}, {0, 0}, expected)));

    Levels flipped = start;
    imaging::FlipHorizontally(flipped);
    // A horizontal flip takes x to 95 - x, so the three marks land at x 93 to 95 in reverse order;
    // a vertical flip takes row 0 to row 76 and keeps their order.
    EXPECT_TRUE(SameMap(flipped, Laid({"-+#"}, {93, 0})));
    flipped = start;
    imaging::FlipVertically(flipped);
    EXPECT_TRUE(SameMap(flipped, Laid({"#+-"}, {0, 76})));
}

}  // namespace

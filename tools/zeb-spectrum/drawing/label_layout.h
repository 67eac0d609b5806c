// Places the peak labels of a plot: each next to its dot, inside the frame,
// clear of every other label, dot and leader line, with a leader line from
// the dot when the label had to move away from it (crossing no other leader
// line), and nearer its own dot than any other where there is such a place.
#pragma once

#include <utility>
#include <vector>

struct Box {
    double left, top, width, height;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
};

bool overlaps(const Box& a, const Box& b);
bool inside(const Box& inner, const Box& outer);
// Whether the segment from (x0, y0) to (x1, y1) passes through the box.
bool segmentCrosses(double x0, double y0, double x1, double y1, const Box& box);

struct LabelRequest {
    double x, y;           // the dot
    double width, height;  // the label's box
};

struct LabelPlace {
    bool placed = false;  // false only when the frame has no room left
    Box box{};
    bool leader = false;            // a line from the dot to the box
    double leaderX = 0, leaderY = 0;  // where the line meets the box
};

// Labels in the order given (the strongest peak first gets the best place).
// `dotRadius` is kept clear around every dot, `gap` between boxes.
// What labels had better not hide: the rows a curve passes through in each
// pixel column from `left` on (top, bottom).
struct CurveTrace {
    double left = 0.0;
    std::vector<std::pair<double, double>> columns;
};

// keepClear: boxes no label may cover (a legend); traces: curves a label
// covers only where no place nearby leaves them free.
std::vector<LabelPlace> placeLabels(const std::vector<LabelRequest>& labels, const Box& frame, double dotRadius,
                                    double gap, const std::vector<Box>& keepClear = {},
                                    const std::vector<CurveTrace>& traces = {});

#include "core/layout/drawings.hpp"

#include <algorithm>

#include "core/layout/ruled_tables.hpp"
#include "core/layout/text_lines.hpp"

namespace kestrova::layout {
namespace {

// Rectangles only, one or several in one path (a frame with row bands, a table's rules drawn
// as bars): backgrounds and rules rather than a drawing.
bool plain_rectangle(const PathShape& path) {
    std::size_t corners = 0;
    for (const PathSegment& segment : path.segments) {
        if (segment.kind == PathSegment::Kind::Curve) return false;
        if (segment.kind == PathSegment::Kind::Move) corners = 0;
        if (segment.kind != PathSegment::Kind::Close && ++corners > 5) return false;
    }
    return true;
}

// Rules and white cell backgrounds are what a table without vertical rules is drawn with
// (Office draws each cell's background and each rule as a rectangle): no drawing.
bool table_paint(const PathShape& path) {
    if (!plain_rectangle(path)) return false;
    constexpr double kThinBar = 3.0;
    if (std::min(path.bounds.width(), path.bounds.height()) < kThinBar) return true;
    // Several rules in one path (a frame drawn as four bars): each of its rectangles is thin.
    const std::vector<Rect> boxes = subpath_boxes(path);
    if (std::all_of(boxes.begin(), boxes.end(), [&](const Rect& box) {
            return std::min(box.width(), box.height()) < kThinBar;
        })) {
        return true;
    }
    const bool white = path.fill && path.fill->r > 245 && path.fill->g > 245 && path.fill->b > 245;
    return white && !path.stroke;
}

bool near(const Rect& a, const Rect& b, double gap) {
    return a.x0 - gap <= b.x1 && b.x0 - gap <= a.x1 && a.y0 - gap <= b.y1 && b.y0 - gap <= a.y1;
}

}  // namespace

bool part_of_table(const PathShape& path, const std::vector<Table>& tables) {
    return std::any_of(tables.begin(), tables.end(), [&](const Table& table) {
        return table.ruled && contains_point(table.box, path.bounds.x0, path.bounds.y0, 2) &&
               contains_point(table.box, path.bounds.x1, path.bounds.y1, 2);
    });
}

std::vector<Rect> find_drawings(const std::vector<PathShape>& paths,
                                const std::vector<Table>& tables, double body_size) {
    struct Group {
        Rect box;
        std::size_t paths = 0;
        bool plain = true;
    };
    std::vector<const PathShape*> drawn;
    for (const PathShape& path : paths) {
        if ((path.stroke || path.fill) && !part_of_table(path, tables) && !table_paint(path)) {
            drawn.push_back(&path);
        }
    }
    // Grouping compares each path with each group; past this many, the paths are one drawing.
    constexpr std::size_t kMostGrouped = 4000;
    if (drawn.size() > kMostGrouped) {
        Rect box = drawn.front()->bounds;
        for (const PathShape* path : drawn) box = united(box, path->bounds);
        return {box};
    }
    std::vector<Group> groups;
    const double gap = std::max(body_size, 4.0) / 2;
    for (const PathShape* shape : drawn) {
        const PathShape& path = *shape;
        Group joined{path.bounds, 1, plain_rectangle(path)};
        // Merging may make a group reach others: gather until nothing more touches it.
        for (bool grew = true; grew;) {
            grew = false;
            for (auto it = groups.begin(); it != groups.end();) {
                if (near(it->box, joined.box, gap)) {
                    joined.box = united(joined.box, it->box);
                    joined.paths += it->paths;
                    joined.plain = false;
                    it = groups.erase(it);
                    grew = true;
                } else {
                    ++it;
                }
            }
        }
        groups.push_back(joined);
    }
    std::vector<Rect> drawings;
    const double least = 2 * std::max(body_size, 4.0);
    for (const Group& group : groups) {
        if (group.box.width() < least || group.box.height() < least) continue;
        if (group.paths == 1 && group.plain) continue;
        drawings.push_back(group.box);
    }
    std::sort(drawings.begin(), drawings.end(),
              [](const Rect& a, const Rect& b) { return a.y0 < b.y0; });
    return drawings;
}

}  // namespace kestrova::layout

/*
 * Decides which scene items hold only finite numbers and finds the box around those items.
 * for_each_point yields the points of a stroke or fill, and the four rotated corners of a text's
 * box. item_is_finite and scene_box both walk items through it, so a text counts with its measured
 * width and its height.
 */
#include "core/cad/faithful/cad_scene.hpp"

#include <algorithm>

namespace kestrova {
namespace {

template <typename F>
void for_each_point(const SceneItem& item, F&& f) {
    if (const auto* s = std::get_if<Stroke>(&item)) {
        for (const Vec2& p : s->points) f(p);
    } else if (const auto* fill = std::get_if<Fill>(&item)) {
        for (const auto& loop : fill->loops) {
            for (const Vec2& p : loop) f(p);
        }
    } else if (const auto* t = std::get_if<TextLine>(&item)) {
        // The corners of the text's box.
        const double cs = std::cos(t->rotation), sn = std::sin(t->rotation);
        // Mirrored text's box lies on the other side of its baseline. With rotation 0, width 10,
        // height 2 and origin (0,0), the corners are (0,0), (10,0), (10,2) and (0,2); mirrored,
        // the y values become -2.
        const double up = t->mirrored ? -t->height : t->height;
        for (const auto& [dx, dy] :
             {std::pair{0.0, 0.0}, {t->width, 0.0}, {t->width, up}, {0.0, up}}) {
            f(Vec2{t->origin.x + dx * cs - dy * sn, t->origin.y + dx * sn + dy * cs});
        }
    }
}

}  // namespace

// Besides every number being finite, the spread max−min must be finite too: x values of 1e308 and
// -1e308 give an infinite spread. An item with no points also fails, since -INFINITY minus
// INFINITY is not finite.
bool item_is_finite(const SceneItem& item) {
    double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
    bool finite = true;
    for_each_point(item, [&](Vec2 p) {
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
        min_x = std::min(min_x, p.x);
        min_y = std::min(min_y, p.y);
        max_x = std::max(max_x, p.x);
        max_y = std::max(max_y, p.y);
    });
    if (const auto* t = std::get_if<TextLine>(&item)) {
        finite = finite && std::isfinite(t->height) && std::isfinite(t->width_factor) &&
                 std::isfinite(t->oblique);
    }
    if (const auto* s = std::get_if<Stroke>(&item)) {
        finite = finite && std::isfinite(s->width_units);
        for (const double d : s->dashes) finite = finite && std::isfinite(d);
    }
    return finite && std::isfinite(max_x - min_x) && std::isfinite(max_y - min_y);
}

SceneBox scene_box(const Scene& scene) {
    SceneBox box;
    for (const SceneItem& item : scene.items) {
        // Items that fail add nothing. When no item remains, the box keeps its infinite defaults
        // and any() is false.
        if (!item_is_finite(item)) continue;
        for_each_point(item, [&box](Vec2 p) {
            box.min_x = std::min(box.min_x, p.x);
            box.min_y = std::min(box.min_y, p.y);
            box.max_x = std::max(box.max_x, p.x);
            box.max_y = std::max(box.max_y, p.y);
        });
    }
    return box;
}

}  // namespace kestrova

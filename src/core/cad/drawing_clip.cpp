#include "core/cad/drawing_clip.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace kestrova {
namespace {

using layout::Point;

// Drawing units within which a point on the edge counts as inside.
constexpr double kEdgeSlack = 1e-9;

bool inside(const ClipBox& box, Point p) {
    return p.x >= box.x0 - kEdgeSlack && p.x <= box.x1 + kEdgeSlack && p.y >= box.y0 - kEdgeSlack &&
           p.y <= box.y1 + kEdgeSlack;
}

// Liang–Barsky: the parameters of the line a→b inside the box, or nullopt.
std::optional<std::pair<double, double>> line_inside(const ClipBox& box, Point a, Point b) {
    double t0 = 0;
    double t1 = 1;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const std::pair<double, double> edges[] = {
        {-dx, a.x - box.x0}, {dx, box.x1 - a.x}, {-dy, a.y - box.y0}, {dy, box.y1 - a.y}};
    for (const auto& [p, q] : edges) {
        if (p == 0) {
            if (q < -kEdgeSlack) return std::nullopt;
            continue;
        }
        const double r = q / p;
        if (p < 0) {
            t0 = std::max(t0, r);
        } else {
            t1 = std::min(t1, r);
        }
        if (t0 > t1) return std::nullopt;
    }
    return std::pair{t0, t1};
}

Point lerp(Point a, Point b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Collects the runs of one subpath that lie inside the box.
class RunCutter {
  public:
    explicit RunCutter(const ClipBox& box) : box_(box) {}

    void keep(const DrawingPiece& piece) { current_.push_back(piece); }

    void line(Point a, Point b) {
        const auto span = line_inside(box_, a, b);
        if (!span) {
            cut();
            return;
        }
        if (span->first > 0) cut();
        const Point from = span->first > 0 ? lerp(a, b, span->first) : a;
        const Point to = span->second < 1 ? lerp(a, b, span->second) : b;
        if (from.x != to.x || from.y != to.y) {
            current_.push_back({false, {from, from, to, to}});
        }
        if (span->second < 1) cut();
    }

    void cut() {
        was_cut_ = true;
        if (!current_.empty()) runs_.push_back(std::move(current_));
        current_.clear();
    }

    bool was_cut() const { return was_cut_; }

    // The runs; on a closed subpath, a run through its start joins the last one.
    std::vector<std::vector<DrawingPiece>> finish(bool closed, Point start) {
        const bool ends_at_close = !current_.empty();
        if (!current_.empty()) runs_.push_back(std::move(current_));
        current_.clear();
        if (closed && ends_at_close && runs_.size() > 1 && inside(box_, start) &&
            runs_.front().front().bezier.p0.x == start.x &&
            runs_.front().front().bezier.p0.y == start.y) {
            auto& last = runs_.back();
            last.insert(last.end(), runs_.front().begin(), runs_.front().end());
            runs_.erase(runs_.begin());
        }
        return std::move(runs_);
    }

  private:
    const ClipBox& box_;
    std::vector<DrawingPiece> current_;
    std::vector<std::vector<DrawingPiece>> runs_;
    bool was_cut_ = false;
};

}  // namespace

ClipBox map_clip(const layout::Rect& clip, const PagePlacement& placement) {
    const Point a = placement.map({clip.x0, clip.y0});
    const Point b = placement.map({clip.x1, clip.y1});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

std::vector<Subpath> clip_subpaths(const std::vector<Subpath>& subpaths, const ClipBox& box,
                                   double max_error) {
    std::vector<Subpath> out;
    for (const Subpath& subpath : subpaths) {
        if (subpath.pieces.empty()) continue;
        RunCutter cutter(box);
        for (const DrawingPiece& piece : subpath.pieces) {
            const CubicBezier& c = piece.bezier;
            if (!piece.curve) {
                cutter.line(c.p0, c.p1);
                continue;
            }
            // A curve lies within the hull of its control points.
            if (inside(box, c.p0) && inside(box, c.c1) && inside(box, c.c2) && inside(box, c.p1)) {
                cutter.keep(piece);
                continue;
            }
            std::vector<Point> points{c.p0};
            flatten_bezier(c, max_error, points);
            for (std::size_t i = 1; i < points.size(); ++i) cutter.line(points[i - 1], points[i]);
        }
        if (!cutter.was_cut()) {
            out.push_back(subpath);
            continue;
        }
        for (auto& run : cutter.finish(subpath.closed, subpath.pieces.front().bezier.p0)) {
            out.push_back(Subpath{std::move(run), false});
        }
    }
    return out;
}

std::vector<Point> clip_outline(const std::vector<Point>& outline, const ClipBox& box) {
    // Sutherland–Hodgman, one box edge at a time.
    struct Edge {
        bool (*keeps)(const ClipBox&, Point);
        Point (*meet)(const ClipBox&, Point, Point);
    };
    static constexpr Edge kEdges[] = {
        {[](const ClipBox& b, Point p) { return p.x >= b.x0; },
         [](const ClipBox& b, Point p, Point q) { return lerp(p, q, (b.x0 - p.x) / (q.x - p.x)); }},
        {[](const ClipBox& b, Point p) { return p.x <= b.x1; },
         [](const ClipBox& b, Point p, Point q) { return lerp(p, q, (b.x1 - p.x) / (q.x - p.x)); }},
        {[](const ClipBox& b, Point p) { return p.y >= b.y0; },
         [](const ClipBox& b, Point p, Point q) { return lerp(p, q, (b.y0 - p.y) / (q.y - p.y)); }},
        {[](const ClipBox& b, Point p) { return p.y <= b.y1; },
         [](const ClipBox& b, Point p, Point q) { return lerp(p, q, (b.y1 - p.y) / (q.y - p.y)); }},
    };
    std::vector<Point> points = outline;
    for (const Edge& edge : kEdges) {
        if (points.empty()) break;
        std::vector<Point> kept;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Point p = points[i];
            const Point q = points[(i + 1) % points.size()];
            const bool p_in = edge.keeps(box, p);
            const bool q_in = edge.keeps(box, q);
            if (p_in) kept.push_back(p);
            if (p_in != q_in) kept.push_back(edge.meet(box, p, q));
        }
        points = std::move(kept);
    }
    return points;
}

}  // namespace kestrova

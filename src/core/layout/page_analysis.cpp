/*
 * Turns one page's spans, images and paths into a PageLayout. Ruled tables claim the spans whose
 * centres they hold, and pictures and drawings take the spans on or next to them as floating
 * labels; the rest are built into lines. Lines in the top and bottom margin bands become header
 * and footer. The remaining body yields stream tables and text blocks, and all regions are ordered
 * into bands and columns and emitted as blocks. Captions are then moved into figures, and spacing
 * and list levels are set. RunningTextTracker keeps edge-text keys between calls, so each page is
 * judged against the pages applied before it.
 */
#include "core/layout/page_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/common/text.hpp"
#include "core/layout/drawings.hpp"
#include "core/layout/paragraphs.hpp"
#include "core/layout/reading_order.hpp"
#include "core/layout/ruled_table_text.hpp"
#include "core/layout/ruled_tables.hpp"
#include "core/layout/stream_tables.hpp"
#include "core/layout/text_lines.hpp"

namespace kestrova::layout {
namespace {

constexpr double kEdgeZone = 0.08;        // share of the page height where headers and footers sit
constexpr double kPageNumberZone = 0.12;  // and where page numbers may stand a little further in

// A zero-size rectangle at the span's centre; callers use its x0/y0 as the single point that
// decides which table, figure, drawing or cell owns the span.
Rect centre_box(const TextSpan& span) {
    const double cx = (span.box.x0 + span.box.x1) / 2;
    const double cy = (span.box.y0 + span.box.y1) / 2;
    return {cx, cy, cx, cy};
}

// The size that carries the most text bytes among upright spans, keyed in tenths of a point, so
// 9.96 and 10.04 both count as 100. Ties go to the smaller size, because the map iterates upwards
// and only a strictly larger count replaces best. With no upright spans the result is 0.
double body_size_of(const PageModel& page) {
    std::map<long, std::size_t> counts;  // size in tenths of a point
    for (const TextSpan& span : page.spans) {
        if (span.rotation == 0) counts[std::lround(span.font_size * 10)] += span.text.size();
    }
    long best = 0;
    std::size_t most = 0;
    for (const auto& [size, count] : counts) {
        if (count > most) {
            most = count;
            best = size;
        }
    }
    return best / 10.0;
}

// At most 20 bytes once trimmed, with at least one ASCII digit; the characters other than digits,
// spaces, hyphens and slashes, lower-cased, must spell one of the listed words. For example, "Page
// 7 of 20" leaves "pageof".
bool is_page_number(std::string_view text) {
    const std::string_view t = trim_unicode_whitespace(text);
    if (t.empty() || t.size() > 20) return false;
    std::size_t digits = 0;
    for (char c : t) {
        if (std::isdigit(static_cast<unsigned char>(c))) ++digits;
    }
    if (digits == 0) return false;
    // "7", "- 7 -", "Page 7", "7 / 20", "第 7 页".
    std::string letters;
    for (char c : t) {
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != ' ' && c != '-' && c != '/') {
            letters += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return letters.empty() || letters == "page" || letters == "p." || letters == "of" ||
           letters == "pageof" || letters == "第页" || letters == "第页共页";
}

// Drops digits and spaces, so "Page 3" and "Page 4" both give "Page". This lets the tracker match
// running text whose numbers change from page to page, and text made only of digits gives an empty
// key.
std::string edge_key(const std::string& text) {
    std::string key;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != ' ') key += c;
    }
    return key;
}

// The lines between one edge of the page and the first clear gap (more than a line's
// height) towards the body, when they form at most two rows within the band where running
// text sits. Reaching an obstacle (a ruled table) before such a gap, or passing the band,
// gives none.
// Lines already claimed by the other edge are left out.
std::vector<bool> margin_band(const std::vector<TextLine>& lines,
                              const std::vector<Rect>& obstacles, const std::vector<bool>& claimed,
                              double page_height, bool top) {
    struct Item {
        double near = 0;  // distance of the side facing the edge
        double far = 0;   // distance of the side facing the body
        std::size_t line = 0;
        bool obstacle = false;
    };
    // For the bottom edge, distances are measured up from the page's lower side, so one loop
    // serves both edges.
    auto item = [&](const Rect& box, std::size_t line, bool obstacle) {
        return top ? Item{box.y0, box.y1, line, obstacle}
                   : Item{page_height - box.y1, page_height - box.y0, line, obstacle};
    };
    std::vector<Item> items;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (claimed.empty() || !claimed[i]) items.push_back(item(lines[i].box, i, false));
    }
    for (const Rect& box : obstacles) items.push_back(item(box, 0, true));
    // Nearest to the edge first; obstacles are sorted in with lines, so a table closer than the
    // first gap stops the scan.
    std::sort(items.begin(), items.end(),
              [](const Item& a, const Item& b) { return a.near < b.near; });

    std::vector<bool> band(lines.size(), false);
    std::vector<std::size_t> members;
    double reach = 0;
    double size = 1;
    int rows = 0;
    for (const Item& it : items) {
        // The band ends at the first gap larger than the height of the line that reaches farthest.
        // For example, with a reach of 40 and a size of 10, an item starting at 55 ends the scan
        // with the members found so far.
        if (!members.empty() && it.near - reach > size) break;
        // Returning here gives an all-false band, since members are only marked after the loop.
        if (it.obstacle || it.far > kPageNumberZone * page_height) return band;
        // Running text takes a line or two; more rows at the edge are a table or prose.
        if (members.empty() || it.near > reach - 0.3 * size) ++rows;
        if (rows > 2) return band;
        members.push_back(it.line);
        // Reach and size follow the item that reaches farthest towards the body, so a short line
        // beside a tall one does not shrink the gap allowed.
        if (it.far >= reach) {
            reach = it.far;
            size = std::max(it.far - it.near, 1.0);
        }
    }
    for (std::size_t i : members) band[i] = true;
    return band;
}

// Lines one below the other, overlapping sideways, of similar size, form a text block.
std::vector<std::vector<TextLine>> group_blocks(std::vector<TextLine> lines) {
    // Each line is compared only with the last line of each block. When several blocks accept it,
    // the block created latest wins, because home is overwritten on every match.
    std::vector<std::vector<TextLine>> blocks;
    for (TextLine& line : lines) {
        const double size = std::max(line.box.height(), 1.0);
        std::vector<TextLine>* home = nullptr;
        for (auto& block : blocks) {
            const TextLine& last = block.back();
            const double last_size = std::max(last.box.height(), 1.0);
            const double gap = line.box.y0 - last.box.y1;
            // Lines may overlap by up to 0.3 of the new line's height, and may stand apart by at
            // most 0.9 of the taller height.
            if (gap < -0.3 * size || gap > 0.9 * std::max(size, last_size)) continue;
            if (x_overlap(last.box, line.box) <= 0) continue;
            // Heights must be within 35% of the last line's: a 10 pt line after a 14 pt line
            // differs by 4, under 4.9, and is accepted.
            if (std::abs(size - last_size) > 0.35 * last_size) continue;
            home = &block;
        }
        if (home) {
            home->push_back(std::move(line));
        } else {
            blocks.push_back({std::move(line)});
        }
    }
    return blocks;
}

// Expects at least one line; the first box seeds the union.
Rect lines_box(const std::vector<TextLine>& lines) {
    Rect box = lines.front().box;
    for (const TextLine& line : lines) box = united(box, line.box);
    return box;
}

// A span goes to every cell whose box holds its centre. Cells that hold no span keep whatever
// paragraphs they had, and cell paragraphs never become headings.
void fill_cells(Table& table, const std::vector<const TextSpan*>& spans, double body_size) {
    for (TableCell& cell : table.cells) {
        std::vector<const TextSpan*> inside;
        for (const TextSpan* span : spans) {
            const Rect c = centre_box(*span);
            if (contains_point(cell.box, c.x0, c.y0)) inside.push_back(span);
        }
        if (inside.empty()) continue;
        auto lines = build_lines(inside);
        // Cell text keeps its lines together: one block per cell.
        cell.paragraphs = split_paragraphs(std::move(lines), cell.box, body_size);
        for (Paragraph& p : cell.paragraphs) p.heading_level = 0;
    }
}

// Pictures that overlap or meet edge to edge (one picture cut into strips) are one figure:
// the last figure joins any it meets, and the joined one goes on meeting others.
void join_figures(std::vector<Figure>& figures) {
    // Both axes may fall short by up to a point, but one must truly overlap, so boxes that touch
    // only at a corner stay apart.
    auto meet = [](const Rect& a, const Rect& b) {
        const double x = x_overlap(a, b);
        const double y = y_overlap(a, b);
        return x > -1 && y > -1 && (x > 0 || y > 0);
    };
    // Only the last figure absorbs others. After each merge, k restarts at 0 because the grown box
    // may now meet a figure that was already passed. The absorbed images go in front, keeping the
    // earlier images first.
    for (std::size_t k = 0; k + 1 < figures.size();) {
        Figure& last = figures.back();
        if (!meet(figures[k].box, last.box)) {
            ++k;
            continue;
        }
        last.box = united(last.box, figures[k].box);
        last.images.insert(last.images.begin(), figures[k].images.begin(), figures[k].images.end());
        figures.erase(figures.begin() + static_cast<std::ptrdiff_t>(k));
        k = 0;
    }
}

// The match is case-sensitive and tests only the start of the text.
bool is_caption_text(std::string_view text) {
    for (std::string_view word :
         {"Figure", "Fig.", "Fig ", "Table", "Chart", "Image", "Photo", "图", "表", "照片"}) {
        if (text.starts_with(word)) return true;
    }
    return false;
}

}  // namespace

PageLayout analyse_page(const PageModel& page, const AnalysisOptions& options) {
    PageLayout layout;
    layout.number = page.number;
    layout.width = page.width;
    layout.height = page.height;
    // A positive size in the options overrides the measured one.
    layout.body_font_size =
        options.body_font_size > 0 ? options.body_font_size : body_size_of(page);
    // Every threshold below scales with body, which falls back to 10 points when no size was
    // found.
    const double body = layout.body_font_size > 0 ? layout.body_font_size : 10;

    // Without geometry each span becomes its own one-line paragraph, with a run that carries no
    // font data.
    if (!page.geometry) {
        // Lines in order without positions: one paragraph each, in one column.
        layout.columns.push_back({0, 0, page.width, page.height});
        layout.bands.push_back({0});
        for (const TextSpan& span : page.spans) {
            Block block;
            TextLine line;
            line.runs.push_back({span.text, {}, 0, false, false, false, false, {}, {}});
            block.paragraph.lines.push_back(std::move(line));
            layout.blocks.push_back(std::move(block));
        }
        return layout;
    }

    // Tables first: the text inside them is theirs.
    std::vector<Table> tables = find_ruled_tables(page.paths, page.spans);
    std::vector<const TextSpan*> flowing;
    std::vector<std::vector<const TextSpan*>> table_spans(tables.size());
    std::vector<Figure> figures;
    for (std::size_t i = 0; i < page.images.size(); ++i) {
        const Rect& box = page.images[i].box;
        // Images under 4 points on a side are dropped before joining.
        if (box.width() < 4 || box.height() < 4) continue;
        figures.push_back({box, {static_cast<int>(i)}, std::nullopt});
        // Joining after each push merges the newest picture into the figures already kept.
        join_figures(figures);
    }
    // A picture behind the whole page is a background, not a figure.
    if (!page.spans.empty()) {
        std::erase_if(figures, [&](const Figure& f) {
            return f.box.width() * f.box.height() > 0.8 * page.width * page.height;
        });
    }
    // Drawings that take most of the page are frames or backgrounds rather than figures.
    for (const Rect& box : find_drawings(page.paths, tables, body)) {
        if (box.width() * box.height() <= 0.6 * page.width * page.height) {
            layout.drawings.push_back(box);
        }
    }
    std::vector<const TextSpan*> labels;  // over pictures and drawings: placed, not flowing
    for (const TextSpan& span : page.spans) {
        if (is_blank(span.text)) continue;
        // At this point layout.floating holds only turned texts, since upright labels are added
        // after this loop, so a turned span can only join another turned one.
        if (span.rotation != 0) {
            // The words of one turned line: same direction, level across it, close along it.
            if (!layout.floating.empty()) {
                FloatingText& last = layout.floating.back();
                // Text turned other than by 180 degrees is lined up by x0 and joined along y; text
                // turned by 180 is lined up by y0 and joined along x.
                const bool across_x = span.rotation != 180;
                const double offset = across_x ? std::abs(span.box.x0 - last.box.x0)
                                               : std::abs(span.box.y0 - last.box.y0);
                const Rect gap_box = united(last.box, span.box);
                // The gap between the two boxes along the text, negative when they overlap: with
                // heights 20 and 15 and a union height of 40, along is 5, which joins at a font
                // size of 10.
                const double along =
                    (across_x ? gap_box.height() - last.box.height() - span.box.height()
                              : gap_box.width() - last.box.width() - span.box.width());
                if (last.rotation == span.rotation && offset < 0.3 * span.font_size &&
                    along < span.font_size && !last.line.runs.empty()) {
                    last.box = gap_box;
                    last.line.box = gap_box;
                    last.line.runs.back().text += " " + span.text;
                    continue;
                }
            }
            layout.floating.push_back(
                {span.box, span.rotation,
                 TextLine{span.box,
                          span.baseline,
                          {{span.text, span.font_name, span.font_size, span.bold, span.italic,
                            span.monospace, span.serif, span.colour, span.link}}}});
            continue;
        }
        const Rect c = centre_box(span);
        bool taken = false;
        // A span is owned by the first table holding its centre, and only failing that by a
        // figure, then by a drawing; anything left flows.
        for (std::size_t t = 0; t < tables.size() && !taken; ++t) {
            if (contains_point(tables[t].box, c.x0, c.y0)) {
                table_spans[t].push_back(&span);
                taken = true;
            }
        }
        for (const Figure& figure : figures) {
            if (taken) break;
            if (contains_point(figure.box, c.x0, c.y0)) {
                labels.push_back(&span);
                taken = true;
            }
        }
        for (const Rect& drawing : layout.drawings) {
            if (taken) break;
            // Axis labels and titles sit just outside the lines they name.
            if (contains_point(drawing, c.x0, c.y0, 1.5 * body)) {
                labels.push_back(&span);
                taken = true;
            }
        }
        if (!taken) flowing.push_back(&span);
    }
    // Upright labels are built into lines of their own and stored with rotation 0.
    for (TextLine& line : build_lines(labels)) {
        const Rect box = line.box;
        layout.floating.push_back({box, 0, std::move(line)});
    }
    for (std::size_t t = 0; t < tables.size(); ++t) {
        // Runs before fill_cells, so the filling works on the cells as this call leaves them.
        split_cells_by_text(tables[t], table_spans[t]);
        fill_cells(tables[t], table_spans[t], body);
    }

    std::vector<TextLine> lines = build_lines(flowing);

    // Header and footer: the lines of the margin bands, those in the top or bottom zone or
    // page numbers. Text that runs on into the body without a clear gap (a table's first
    // rows, a caption over a table) is body, however close to the edge it sits.
    std::vector<Rect> obstacles;
    for (const Table& t : tables) obstacles.push_back(t.box);
    // The top band is passed as claimed, so no line can end up in both header and footer.
    const std::vector<bool> top_band = margin_band(lines, obstacles, {}, page.height, true);
    const std::vector<bool> bottom_band =
        margin_band(lines, obstacles, top_band, page.height, false);
    std::vector<TextLine> body_lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        TextLine& line = lines[i];
        const bool number = is_page_number(line.text());
        // A band line counts as header only if it is a page number or ends in the top 8%. This
        // lets a page number sit as far in as the 12% that margin_band allows.
        const bool top = top_band[i] && (number || line.box.y1 < kEdgeZone * page.height);
        const bool bottom =
            bottom_band[i] && (number || line.box.y0 > (1 - kEdgeZone) * page.height);
        if (top || bottom) {
            Paragraph p;
            p.lines.push_back(std::move(line));
            p.box = p.lines.front().box;
            const double centre = (p.box.x0 + p.box.x1) / 2;
            // Centred when the middle lies within 5% of the page width of the page's centre: at a
            // width of 600, a middle at 320 is 20 off, under 30.
            p.alignment = std::abs(centre - page.width / 2) < 0.05 * page.width ? Alignment::Centre
                          : p.box.x0 > page.width / 2                           ? Alignment::Right
                                                                                : Alignment::Left;
            (top ? layout.header : layout.footer).push_back(std::move(p));
        } else {
            body_lines.push_back(std::move(line));
        }
    }

    // Borderless tables from aligned text.
    for (Table& table : find_stream_tables(body_lines)) tables.push_back(std::move(table));

    // Regions: text blocks, tables, figures.
    auto text_blocks = group_blocks(std::move(body_lines));
    // One list of region boxes: text blocks fill [0, first_table), tables [first_table,
    // first_figure) and figures the rest, and order.order indexes into it.
    std::vector<Rect> regions;
    for (const auto& block : text_blocks) regions.push_back(lines_box(block));
    const std::size_t first_table = regions.size();
    for (const Table& t : tables) regions.push_back(t.box);
    const std::size_t first_figure = regions.size();
    for (const Figure& f : figures) regions.push_back(f.box);

    // The separation passed to the ordering never drops below 8 points.
    const RegionOrder order = order_regions(regions, std::max(8.0, 0.8 * body));
    // Columns in the page's terms: each band's columns, flattened.
    std::vector<int> band_first_column;
    // A band of one column spans the whole text width, so that its alignment is judged
    // against the page's column rather than against itself.
    double text_left = page.width;
    double text_right = 0;
    for (const Rect& r : regions) {
        text_left = std::min(text_left, r.x0);
        text_right = std::max(text_right, r.x1);
    }
    // The boxes are copied, so widening a one-column band leaves order.column_boxes unchanged.
    for (auto boxes : order.column_boxes) {
        if (boxes.size() == 1) {
            boxes[0].x0 = std::min(boxes[0].x0, text_left);
            boxes[0].x1 = std::max(boxes[0].x1, text_right);
        }
        band_first_column.push_back(static_cast<int>(layout.columns.size()));
        layout.bands.emplace_back();
        for (const Rect& box : boxes) {
            layout.bands.back().push_back(static_cast<int>(layout.columns.size()));
            layout.columns.push_back(box);
        }
    }
    // A page with no regions still gets one full-page column in one band.
    if (layout.columns.empty()) {
        layout.columns.push_back({0, 0, page.width, page.height});
        layout.bands.push_back({0});
    }

    for (int index : order.order) {
        // The page-wide column index is the first column of the region's band plus its column
        // within that band.
        const int column = band_first_column.empty()
                               ? 0
                               : band_first_column[order.band_of[index]] + order.column_of[index];
        const Rect& column_box = layout.columns[column];
        const int band = order.band_of.empty() ? 0 : order.band_of[index];
        const auto i = static_cast<std::size_t>(index);
        if (i < first_table) {
            // Paragraphs are split against the column box, so their alignment is judged within the
            // column.
            for (Paragraph& p : split_paragraphs(text_blocks[i], column_box, body)) {
                Block block;
                block.kind = p.heading_level > 0 ? BlockKind::Heading
                             : p.list_marker     ? BlockKind::ListItem
                                                 : BlockKind::Paragraph;
                block.box = p.box;
                block.column = column;
                block.band = band;
                block.paragraph = std::move(p);
                layout.blocks.push_back(std::move(block));
            }
        } else if (i < first_figure) {
            Block block;
            block.kind = BlockKind::Table;
            block.box = tables[i - first_table].box;
            block.column = column;
            block.band = band;
            block.table = std::move(tables[i - first_table]);
            layout.blocks.push_back(std::move(block));
        } else {
            Block block;
            block.kind = BlockKind::Figure;
            block.box = figures[i - first_figure].box;
            block.column = column;
            block.band = band;
            block.figure = std::move(figures[i - first_figure]);
            layout.blocks.push_back(std::move(block));
        }
    }

    // Captions: a short paragraph right below (or above) a figure stays with it.
    for (std::size_t b = 0; b < layout.blocks.size(); ++b) {
        if (layout.blocks[b].kind != BlockKind::Figure) continue;
        // For b = 0, b - 1 wraps to the largest size_t and fails the bounds check. The block below
        // is tried before the block above.
        for (const std::size_t n : {b + 1, b - 1}) {
            if (n >= layout.blocks.size()) continue;
            Block& near = layout.blocks[n];
            if (near.kind != BlockKind::Paragraph && near.kind != BlockKind::Heading) continue;
            const Rect& fig = layout.blocks[b].box;
            const double gap = n > b ? near.box.y0 - fig.y1 : fig.y0 - near.box.y1;
            const double size = std::max(near.paragraph.font_size(), 1.0);
            // The paragraph must start within 2.5 of its font size of the figure's edge
            // (overlapping by a point at most) and overlap it across.
            if (gap < -1 || gap > 2.5 * size || x_overlap(near.box, fig) <= 0) continue;
            // Together with the next test, this accepts text that opens with a caption word at any
            // length, or centred text of at most three lines.
            if (near.paragraph.lines.size() > 3 && !is_caption_text(near.paragraph.text()))
                continue;
            if (!is_caption_text(near.paragraph.text()) &&
                near.paragraph.alignment != Alignment::Centre) {
                continue;
            }
            near.paragraph.heading_level = 0;
            layout.blocks[b].figure.caption = std::move(near.paragraph);
            layout.blocks.erase(layout.blocks.begin() + static_cast<std::ptrdiff_t>(n));
            // Erasing the block above shifts the figure down by one, so b follows it.
            if (n < b) --b;
            break;
        }
    }

    // Gaps above blocks of one column, and list nesting by marker indent.
    std::map<int, const Block*> last_in_column;
    std::vector<double> marker_lefts;
    for (Block& block : layout.blocks) {
        const Block* above = nullptr;
        if (auto it = last_in_column.find(block.column); it != last_in_column.end()) {
            // Without an earlier block in the same column, the preceding block counts only if it
            // lies wholly above.
            above = it->second;
        } else if (&block != &layout.blocks.front() && (&block - 1)->box.y1 <= block.box.y0) {
            above = &block - 1;
        }
        if (above) block.paragraph.space_before = std::max(0.0, block.box.y0 - above->box.y1);
        last_in_column[block.column] = &block;
        if (block.kind == BlockKind::ListItem) marker_lefts.push_back(block.paragraph.box.x0);
    }
    // Marker lefts within 6 points of a level share it. For lefts 72, 74 and 90 the levels are 72
    // and 90, so 74 gets level 0 and 90 level 1, clamped to at most 8.
    std::sort(marker_lefts.begin(), marker_lefts.end());
    std::vector<double> levels;
    for (double x : marker_lefts) {
        if (levels.empty() || x - levels.back() > 6) levels.push_back(x);
    }
    for (Block& block : layout.blocks) {
        if (block.kind != BlockKind::ListItem) continue;
        const auto at = std::upper_bound(levels.begin(), levels.end(), block.paragraph.box.x0 + 6);
        block.paragraph.list_level = std::clamp(static_cast<int>(at - levels.begin()) - 1, 0, 8);
    }

    // The content box is the union of all blocks, and is left as it is on a page without blocks.
    if (!layout.blocks.empty()) {
        layout.content = layout.blocks.front().box;
        for (const Block& block : layout.blocks) layout.content = united(layout.content, block.box);
    }
    return layout;
}

void RunningTextTracker::apply(PageLayout& layout) {
    // Up to four times this many keys are kept; the oldest are dropped first.
    constexpr std::size_t kRemembered = 8;
    std::vector<std::string> keys;
    auto remember = [&](const Paragraph& p) { keys.push_back(edge_key(p.text())); };
    for (const Paragraph& p : layout.header) remember(p);
    for (const Paragraph& p : layout.footer) remember(p);
    // The first and last body blocks are running text when earlier pages had the same.
    auto seen = [&](const Block& block) {
        if (block.kind != BlockKind::Paragraph && block.kind != BlockKind::Heading) return false;
        // Only paragraphs or headings of at most two lines, whose key matches a key from earlier
        // pages, count as running text.
        if (block.paragraph.lines.size() > 2) return false;
        const std::string key = edge_key(block.paragraph.text());
        return !key.empty() && std::find(recent_.begin(), recent_.end(), key) != recent_.end();
    };
    // Blocks are peeled off while they keep matching: from the top within the upper 15% of the
    // page, and from the bottom within the lower 15%.
    while (!layout.blocks.empty() && layout.blocks.front().box.y1 < 0.15 * layout.height &&
           seen(layout.blocks.front())) {
        layout.header.push_back(std::move(layout.blocks.front().paragraph));
        layout.blocks.erase(layout.blocks.begin());
    }
    while (!layout.blocks.empty() && layout.blocks.back().box.y0 > 0.85 * layout.height &&
           seen(layout.blocks.back())) {
        layout.footer.push_back(std::move(layout.blocks.back().paragraph));
        layout.blocks.pop_back();
    }
    // The edge blocks left after peeling are remembered too, so text that first repeats on the
    // next page is recognised there.
    auto edge = [&](const Block& block) {
        if (block.kind == BlockKind::Paragraph || block.kind == BlockKind::Heading) {
            keys.push_back(edge_key(block.paragraph.text()));
        }
    };
    if (!layout.blocks.empty()) {
        edge(layout.blocks.front());
        edge(layout.blocks.back());
    }
    for (std::string& key : keys) {
        // Empty keys (text of digits and spaces only) are never stored, so page numbers alone do
        // not match across pages.
        if (key.empty()) continue;
        recent_.push_back(std::move(key));
        if (recent_.size() > kRemembered * 4) recent_.pop_front();
    }
}

}  // namespace kestrova::layout

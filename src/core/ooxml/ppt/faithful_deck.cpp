/*
 * Turns PDF page models into the slides of a presentation that keeps each page's look, then
 * assembles the whole package. add_page builds a slide's XML and its relationships part in one
 * pass. Several members persist across calls: the slide size fixed by the first page, media_
 * (which stores pictures and names them), running_, and faces_. entries() later wraps the
 * collected slides in the fixed deck parts from pptx_parts. On each slide, shape ids start at 2
 * and grow by one per emitted shape. A page without geometry skips layout analysis and becomes a
 * single plain text box.
 */
#include "core/ooxml/ppt/faithful_deck.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/common/png_writer.hpp"
#include "core/ooxml/ppt/pptx_fixed_parts.hpp"
#include "core/ooxml/ppt/slide_shapes.hpp"
#include "core/ooxml/ppt/slide_text.hpp"

namespace kestrova {
namespace {

using namespace pptx_parts;

// Declares the r prefix as well as p and a, because picture shapes refer to their media through
// r:embed.
constexpr std::string_view kSlideOpening =
    R"(<p:sld xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)";
// The root group takes shape id 1, which is why add_page numbers its own shapes from 2.
constexpr std::string_view kGroupProps =
    R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>)"
    R"(<p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/>)"
    R"(<a:chOff x="0" y="0"/><a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr>)";
// Every slide's relationships start with rId1 to the single layout. Pictures are added later as
// rIdImg1, rIdImg2, ..., which cannot collide with rId1.
constexpr std::string_view kRelsOpening =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout" Target="../slideLayouts/slideLayout1.xml"/>)";
constexpr std::string_view kImageRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

std::string num(std::int64_t value) {
    return std::to_string(value);
}

bool inside(const layout::Rect& inner, const layout::Rect& outer, double tolerance) {
    return inner.x0 >= outer.x0 - tolerance && inner.y0 >= outer.y0 - tolerance &&
           inner.x1 <= outer.x1 + tolerance && inner.y1 <= outer.y1 + tolerance;
}

// Places the picture at its page box, converted by the frame into slide offset and extent. The id
// is used both as the shape id and in the name "Picture {id}". The stretch fill makes the image
// cover exactly that box, and the aspect lock only affects later editing.
std::string picture_xml(const layout::ImageItem& image, const SlideFrame& frame, int id,
                        const std::string& rel_id) {
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"" + num(id) + "\" name=\"Picture " + num(id) +
           "\"/><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr/></p:nvPicPr>"
           "<p:blipFill><a:blip r:embed=\"" +
           rel_id +
           "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm><a:off x=\"" +
           num(frame.x(image.box.x0)) + "\" y=\"" + num(frame.y(image.box.y0)) +
           "\"/><a:ext cx=\"" + num(frame.length(image.box.width())) + "\" cy=\"" +
           num(frame.length(image.box.height())) +
           "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
}

}  // namespace

void FaithfulDeckBuilder::add_page(const layout::PageModel& page) {
    // Only the first page sets the slide size. Later pages keep it, and SlideFrame maps their own
    // width and height into it.
    if (slides_.empty()) size_ = slide_size_for_page(page.width, page.height);
    const SlideFrame frame(size_, page.width, page.height);
    // Advanced only when a shape is actually emitted, so the ids on a slide stay consecutive.
    int next_id = 2;
    std::string tree;
    // The relationships part is built alongside the shape tree, so each picture's relationship
    // exists before its shape refers to it.
    std::string rels(kDeclaration);
    rels += kRelsOpening;
    std::optional<layout::Rgb> background;

    if (!page.geometry) {
        // The fallback reader gives lines without places: one page-wide box of them.
        std::vector<std::string> lines;
        for (const layout::TextSpan& span : page.spans) lines.push_back(span.text);
        // The margin is in page units on each side. The max keeps the box at least 1 unit wide and
        // high on tiny pages: for a width of 50, x1 = max(14, 37) = 37.
        const double margin = 36;
        const layout::Rect box{margin, margin, std::max(page.width - margin, margin + 1),
                               std::max(page.height - margin, margin + 1)};
        tree += plain_lines_box_xml(lines, box, frame, next_id++);
    } else {
        layout::PageLayout analysed = layout::analyse_page(page);
        // running_ is a member, so what it does to this page's layout can depend on the pages
        // added before it; pages are therefore fed in order.
        running_.apply(analysed);

        // Boxes of ruled tables. Paths falling within them are dropped below, so the table's
        // borders are not drawn twice.
        std::vector<layout::Rect> ruled;
        for (const layout::Block& block : analysed.blocks) {
            if (block.kind == layout::BlockKind::Table && block.table.ruled) {
                ruled.push_back(block.table.box);
            }
        }
        for (std::size_t i = 0; i < page.paths.size(); ++i) {
            const layout::PathShape& path = page.paths[i];
            // The page's own colour, painted first, is the slide background.
            if (i == 0 && !background) {
                background = page_background(path, page.width, page.height);
                if (background) continue;
            }
            bool ruling = false;
            for (const layout::Rect& table : ruled)
                ruling = ruling || inside(path.bounds, table, 2);
            if (ruling) continue;  // the table draws its own borders and shading
            // path_shape_xml can return an empty string. In that case nothing is added and the id
            // is not used.
            const std::string shape = path_shape_xml(path, frame, next_id);
            if (!shape.empty()) {
                tree += shape;
                ++next_id;
            }
        }
        int picture = 0;
        for (const layout::ImageItem& image : page.images) {
            std::string name;
            // JPEG bytes are stored as they are, raw RGB plus alpha is encoded as PNG, and an
            // image with neither is skipped without using an id or a relationship. media_.add
            // returns the file name that the relationship targets.
            if (!image.jpeg.empty()) {
                name = media_.add(image.jpeg, "jpeg");
            } else if (!image.rgb.empty()) {
                name = media_.add(
                    encode_png_rgba(image.rgb, image.alpha, image.pixel_width, image.pixel_height),
                    "png");
            } else {
                continue;
            }
            // Counts only the pictures that were kept, giving rIdImg1, rIdImg2 and so on in page
            // order.
            const std::string rel_id = "rIdImg" + std::to_string(++picture);
            rels += "<Relationship Id=\"" + rel_id + "\" Type=\"" + std::string(kImageRelType) +
                    "\" Target=\"../media/" + name + "\"/>";
            tree += picture_xml(image, frame, next_id++, rel_id);
        }
        auto add_paragraphs = [&](const std::vector<layout::Paragraph>& paragraphs) {
            for (const layout::Paragraph& paragraph : paragraphs) {
                tree += paragraph_box_xml(faces_, paragraph, frame, next_id++);
            }
        };
        // Shapes are appended in this order: paths, pictures, header, body blocks, footer,
        // floating labels. Because the shape tree's order is its drawing order, text lands on top
        // of paths and pictures.
        add_paragraphs(analysed.header);
        for (const layout::Block& block : analysed.blocks) {
            switch (block.kind) {
                case layout::BlockKind::Table: {
                    // As with paths, an empty table string adds nothing and leaves next_id
                    // unchanged.
                    const std::string table = table_xml(faces_, block.table, frame, next_id);
                    if (!table.empty()) {
                        tree += table;
                        ++next_id;
                    }
                    break;
                }
                case layout::BlockKind::Figure:
                    // A figure block emits only its caption; a figure without a caption adds no
                    // shape here.
                    if (block.figure.caption) {
                        tree += paragraph_box_xml(faces_, *block.figure.caption, frame, next_id++);
                    }
                    break;
                default:
                    tree += paragraph_box_xml(faces_, block.paragraph, frame, next_id++);
                    break;
            }
        }
        add_paragraphs(analysed.footer);
        // Labels of drawings grouped into a few boxes: one box per label makes a slide of a
        // drawn table hundreds of shapes, which a reader takes minutes to lay out.
        const std::vector<layout::FloatingText>& labels = analysed.floating;
        // A group of one label becomes a single floating text box via labels[group.first]. A
        // larger group becomes one box holding all its labels.
        for (const layout::LabelGroup& group : layout::group_labels(labels)) {
            tree += group.alone() ? floating_text_xml(faces_, labels[group.first], frame, next_id++)
                                  : label_group_xml(faces_, group, labels, frame, next_id++);
        }
    }

    std::string xml(kDeclaration);
    xml += kSlideOpening;
    xml += "<p:cSld>";
    if (background) {
        // The background goes in p:bg ahead of the shape tree, so it lies under every shape.
        xml += "<p:bg><p:bgPr>" + solid_fill_xml(*background) + "<a:effectLst/></p:bgPr></p:bg>";
    }
    xml += "<p:spTree>";
    xml += kGroupProps;
    xml += tree;
    xml += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
    rels += "</Relationships>";
    // Kept as finished strings; entries() only copies them into package entries.
    slides_.push_back({std::move(xml), std::move(rels)});
}

std::vector<PackageEntry> FaithfulDeckBuilder::entries() const {
    const std::size_t n = slides_.size();
    std::string content_types(kContentTypesStart);
    // The PNG and JPEG defaults are declared even when the deck has no pictures.
    content_types += R"(<Default Extension="png" ContentType="image/png"/>)";
    content_types += R"(<Default Extension="jpeg" ContentType="image/jpeg"/>)";
    std::string presentation_rels(kPresentationRelsStart);
    std::string presentation(kPresentationStart);
    append_slide_list(n, content_types, presentation_rels, presentation);
    content_types += "</Types>";
    presentation_rels += "</Relationships>";
    // The slide size is the one fixed by the first page. If no page was added, size_ is still
    // value-initialised.
    presentation += "</p:sldIdLst><p:sldSz cx=\"" + num(size_.cx) + "\" cy=\"" + num(size_.cy) +
                    "\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>";

    // Besides the 9 fixed parts, room is kept for two parts per slide plus one per stored picture.
    std::vector<PackageEntry> entries =
        deck_entries(std::move(content_types), std::move(presentation_rels),
                     std::move(presentation), 2 * n + media_.size());
    for (std::size_t k = 1; k <= n; ++k) {
        const std::string number = std::to_string(k);
        // Slide k takes slides_[k - 1], with the same k that append_slide_list used for its
        // override, relationship and id.
        entries.push_back({"ppt/slides/slide" + number + ".xml", slides_[k - 1].xml});
        entries.push_back({"ppt/slides/_rels/slide" + number + ".xml.rels", slides_[k - 1].rels});
    }
    // Media parts come last, after all slides and their relationships.
    for (PackageEntry& picture : media_.entries()) entries.push_back(std::move(picture));
    return entries;
}

}  // namespace kestrova

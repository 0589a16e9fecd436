/*
 * Implements PdfDocument: pages and their layers collect content operator text in memory, and
 * nothing becomes a QPDF object until save. Fonts, embedded fonts and dash states are registered
 * on the document, and content refers to them by the resource names the register calls return (F1,
 * E1, D1). save builds one font dictionary and one graphics-state dictionary that all pages share,
 * wraps each page's content in an optional content group of its own, and writes the /Info dates.
 * Lengths go from millimetres to points through mm_to_pt, and drawing calls reject non-finite
 * values before appending anything.
 */
#include "core/pdf/pdf_document.hpp"

#include <cmath>
#include <cstdio>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <stdexcept>

#include "core/common/qpdf_io.hpp"
#include "core/pdf/pdf_embedded_font.hpp"
#include "core/pdf/pdf_number.hpp"
#include "core/pdf/win_ansi.hpp"

namespace kestrova {
namespace {

// Marked-content tag of the page's layer in its /Properties.
constexpr std::string_view kLayerTag = "/MC0";

// Maps the enum to a Type1 base font name; the trailing return covers a value outside the listed
// cases.
const char* base_font_name(StandardFont font) {
    switch (font) {
        case StandardFont::Helvetica:
            return "/Helvetica";
        case StandardFont::Courier:
            return "/Courier";
    }
    return "/Helvetica";
}

// Rejects a path or text whose converted values overflowed or are NaN.
bool all_finite(std::initializer_list<float> values) {
    for (const float v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// Leaves a trailing space so the operator can follow directly.
void append_point(std::string& out, float x, float y) {
    append_pdf_number(out, x);
    out += ' ';
    append_pdf_number(out, y);
    out += ' ';
}

// Each byte becomes two uppercase hex digits, e.g. bytes 0x41 0xE9 give <41E9>, so any byte value
// can appear in the content stream.
void append_hex_string(std::string& out, std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += '<';
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    out += '>';
}

// "D:YYYYMMDDHHmmSSZ" in UTC.
std::string pdf_date(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // Seconds are truncated, then split into the calendar day and the time within that day.
    const auto seconds = floor<std::chrono::seconds>(when);
    const auto day = floor<days>(seconds);
    const year_month_day ymd(day);
    const hh_mm_ss time(seconds - day);
    char text[32];
    // The zero-padded fields make a 17-character string for a four-digit year, well inside the
    // 32-byte buffer.
    std::snprintf(text, sizeof text, "D:%04d%02u%02u%02ld%02ld%02ldZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<long>(time.hours().count()),
                  static_cast<long>(time.minutes().count()),
                  static_cast<long>(time.seconds().count()));
    return text;
}

// Rounds through pdf_number so the page box uses the same number form as the content.
QPDFObjectHandle real(float value) {
    return QPDFObjectHandle::newReal(pdf_number(value));
}

}  // namespace

// Multiplies in float; 210 mm gives about 595.28 pt.
float mm_to_pt(double millimetres) {
    return static_cast<float>(millimetres) * kPointsPerMillimetre;
}

// All points are converted first, so a bad coordinate fails before anything is appended. Worked
// cases: on, control, control, on gives m then c; on, control, on gives m then l with the lone
// control dropped; controls before the first on-curve point are skipped.
bool PdfLayer::add_path(std::span<const PathPoint> points, bool closed) {
    struct Pt {
        float x, y;
        bool control;
    };
    std::vector<Pt> mapped;
    mapped.reserve(points.size());
    bool has_on_curve = false;
    for (const PathPoint& p : points) {
        const Pt q{mm_to_pt(p.x), mm_to_pt(p.y), p.control};
        if (!all_finite({q.x, q.y})) return false;
        has_on_curve = has_on_curve || !q.control;
        mapped.push_back(q);
    }
    // A path made only of controls would have no moveto.
    if (!has_on_curve) return false;

    std::string ops;
    std::vector<Pt> pending;  // control points waiting for their on-curve point
    bool started = false;
    for (const Pt& q : mapped) {
        if (q.control) {
            if (started) pending.push_back(q);
            continue;  // controls before the first on-curve point have no segment
        }
        if (!started) {
            append_point(ops, q.x, q.y);
            ops += "m\n";
            started = true;
        } else if (pending.size() == 2) {
            append_point(ops, pending[0].x, pending[0].y);
            append_point(ops, pending[1].x, pending[1].y);
            append_point(ops, q.x, q.y);
            ops += "c\n";
        } else {
            append_point(ops, q.x, q.y);
            ops += "l\n";
        }
        // Controls are consumed by the segment they precede, whether used or dropped.
        pending.clear();
    }
    // s closes back to the first point before stroking; S strokes the open path.
    ops += closed ? "s\n" : "S\n";
    content_ += ops;
    return true;
}

bool PdfLayer::add_text(const PdfFont& font, double size_pt, double x_mm, double y_mm,
                        std::string_view utf8_text) {
    const auto size = static_cast<float>(size_pt);
    const float x = mm_to_pt(x_mm);
    const float y = mm_to_pt(y_mm);
    // Checked before any operator is appended, so a failure leaves content_ unchanged.
    if (!all_finite({size, x, y})) return false;
    content_ += "BT\n/";
    content_ += font.resource_name();
    content_ += ' ';
    append_pdf_number(content_, size);
    content_ += " Tf\n";
    append_point(content_, x, y);
    content_ += "Td\n";
    // The text goes through to_win_ansi and is written as hex, so bytes above 0x7F need no
    // escaping.
    append_hex_string(content_, to_win_ansi(utf8_text));
    content_ += " Tj\nET\n";
    return true;
}

PdfDocument::PdfDocument(std::string title, double width_mm, double height_mm,
                         std::string_view layer_name)
    : title_(std::move(title)), dates_(std::chrono::system_clock::now()) {
    add_page(width_mm, height_mm, layer_name);
}

std::size_t PdfDocument::add_page(double width_mm, double height_mm, std::string_view layer_name) {
    // The deque keeps earlier Page objects in place, so references returned by layer stay valid.
    pages_.push_back(
        Page{mm_to_pt(width_mm), mm_to_pt(height_mm), PdfLayer(std::string(layer_name))});
    return pages_.size() - 1;
}

PdfLayer& PdfDocument::layer(std::size_t page_index) {
    // Throws std::out_of_range for an index past the last page.
    if (page_index >= pages_.size()) throw std::out_of_range("PDF page index out of range");
    return pages_[page_index].layer;
}

PdfFont PdfDocument::add_font(StandardFont font) {
    // A linear search keeps one entry per kind, and names follow registration order: Courier, then
    // Helvetica, then Courier gives F1, F2, F1.
    std::size_t index = 0;
    while (index < fonts_.size() && fonts_[index] != font) ++index;
    if (index == fonts_.size()) fonts_.push_back(font);
    return PdfFont(font, "F" + std::to_string(index + 1));
}

std::string PdfDocument::add_embedded_font(std::shared_ptr<EmbeddedFont> font) {
    // Does no de-duplication: registering the same font twice gives two names, E1 and E2.
    embedded_fonts_.push_back(std::move(font));
    return "E" + std::to_string(embedded_fonts_.size());
}

// Example with most = 2: "[6 3]" gives D1, "[2 2]" gives D2, "[1 1]" gives nothing, and "[6 3]"
// again still gives D1.
std::optional<std::string> PdfDocument::dash_state(const std::string& pattern, std::size_t most) {
    auto at = dash_state_index_.find(pattern);
    if (at == dash_state_index_.end()) {
        if (dash_states_.size() >= most) return std::nullopt;
        at = dash_state_index_.emplace(pattern, dash_states_.size()).first;
        dash_states_.push_back(pattern);
    }
    return "D" + std::to_string(at->second + 1);
}

void PdfDocument::save(const std::filesystem::path& output) const {
    QPDF pdf;
    // Starts from a fresh empty document on each call, so save can run more than once.
    pdf.emptyPDF();

    // These names must match the ones add_font gave out: index i becomes /F(i+1).
    auto font_resources = QPDFObjectHandle::newDictionary();
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
        auto font = QPDFObjectHandle::newDictionary();
        font.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
        font.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
        font.replaceKey("/BaseFont", QPDFObjectHandle::newName(base_font_name(fonts_[i])));
        font.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
        font_resources.replaceKey("/F" + std::to_string(i + 1), pdf.makeIndirectObject(font));
    }
    for (std::size_t i = 0; i < embedded_fonts_.size(); ++i) {
        // make_object runs now, so each embedded subset covers whatever glyphs the font was told
        // of before save.
        font_resources.replaceKey("/E" + std::to_string(i + 1),
                                  embedded_fonts_[i]->make_object(pdf));
    }
    // A single indirect font dictionary is shared by every page's resources.
    font_resources = pdf.makeIndirectObject(font_resources);

    QPDFObjectHandle graphics_states;
    if (!dash_states_.empty()) {
        graphics_states = QPDFObjectHandle::newDictionary();
        for (std::size_t i = 0; i < dash_states_.size(); ++i) {
            auto state = QPDFObjectHandle::newDictionary();
            state.replaceKey("/Type", QPDFObjectHandle::newName("/ExtGState"));
            // The pattern array is followed by phase 0, so "[6 3]" becomes [[6 3] 0].
            state.replaceKey("/D", QPDFObjectHandle::parse("[" + dash_states_[i] + " 0]"));
            graphics_states.replaceKey("/D" + std::to_string(i + 1), state);
        }
        graphics_states = pdf.makeIndirectObject(graphics_states);
    }

    QPDFPageDocumentHelper page_tree(pdf);
    auto layers = QPDFObjectHandle::newArray();
    // Each page gets its own optional content group, named after its layer and referenced from
    // /Properties under kLayerTag.
    for (const Page& page : pages_) {
        auto ocg = QPDFObjectHandle::newDictionary();
        ocg.replaceKey("/Type", QPDFObjectHandle::newName("/OCG"));
        ocg.replaceKey("/Name", QPDFObjectHandle::newUnicodeString(page.layer.name()));
        ocg = pdf.makeIndirectObject(ocg);
        layers.appendItem(ocg);

        auto properties = QPDFObjectHandle::newDictionary();
        properties.replaceKey(std::string(kLayerTag), ocg);
        auto resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", font_resources);
        resources.replaceKey("/Properties", properties);
        if (graphics_states.isInitialized()) resources.replaceKey("/ExtGState", graphics_states);

        // The whole page's content sits in one marked-content sequence tied to that page's group.
        std::string content = "/OC ";
        content += kLayerTag;
        content += " BDC\n";
        content += page.layer.content();
        content += "EMC\n";

        auto dict = QPDFObjectHandle::newDictionary();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        dict.replaceKey("/MediaBox",
                        QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                            QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                            real(page.width_pt), real(page.height_pt)}));
        dict.replaceKey("/Resources", resources);
        dict.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
        page_tree.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(dict)), false);
    }

    auto defaults = QPDFObjectHandle::newDictionary();
    // /Order lists the groups in page order and gets a copy of the array, so /OCGs and /Order are
    // separate objects.
    defaults.replaceKey("/Order", layers.shallowCopy());
    auto oc_properties = QPDFObjectHandle::newDictionary();
    oc_properties.replaceKey("/OCGs", layers);
    oc_properties.replaceKey("/D", defaults);
    pdf.getRoot().replaceKey("/OCProperties", oc_properties);

    // The creation and modification dates are the same instant.
    const std::string date = pdf_date(dates_);
    auto info = QPDFObjectHandle::newDictionary();
    info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title_));
    info.replaceKey("/Producer", QPDFObjectHandle::newUnicodeString("Kestrova"));
    info.replaceKey("/CreationDate", QPDFObjectHandle::newString(date));
    info.replaceKey("/ModDate", QPDFObjectHandle::newString(date));
    pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));

    save_pdf(pdf, output, [](QPDFWriter& writer) {
        writer.setCompressStreams(true);
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.setMinimumPDFVersion("1.5");  // optional content needs 1.5
    });
}

}  // namespace kestrova

/*
 * Stamps every page of one PDF with either a rotated, semi-transparent watermark or page numbers,
 * and writes the result as a new file in the output directory. The request's options become a
 * StampSettings. One StampText then lays out each page's wording, and its font chain chooses the
 * fonts and records the resource names it handed out. Every page's overlay string is built before
 * any font object exists, because the embedded subsets come from the glyphs the layout asked for.
 * Only after that are the shared font dictionary and one opacity graphics state added to each
 * page, with the old content bracketed by q/Q and the overlay appended after it.
 */
#include "core/page_tools/pdfstamp.hpp"

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <string>
#include <vector>

#include "core/cad/faithful/cad_fonts.hpp"
#include "core/common/conversion_error.hpp"
#include "core/common/files.hpp"
#include "core/common/output_names.hpp"
#include "core/common/qpdf_io.hpp"
#include "core/common/text.hpp"
#include "core/page_tools/page_overlay.hpp"
#include "core/pdf/pdf_embedded_font.hpp"
#include "core/pdf/pdf_number.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using Object = QPDFObjectHandle;

// Distance of page numbers from the page edges: 10 mm.
constexpr double kEdge = 28.35;
// Resource names of our own, unlikely to meet a page's existing ones.
constexpr const char* kFontPrefix = "KsStamp";
// Names the one graphics state that carries the opacity; page_overlay selects it with gs, and
// add_resources stores it under this key in each page's /ExtGState.
constexpr const char* kStateName = "/KsStampGS";

// Options after validation: size is in points for both kinds, angle is used only for watermarks
// and position only for page numbers.
struct StampSettings {
    bool numbers = false;
    std::string text;  // the watermark, or the page number wording
    double size = 48;
    double angle = 45;
    double opacity = 0.3;
    std::string position = "bottom-center";
};

// A missing or non-finite value gives fallback and one outside [low, high] throws, e.g.
// number_size 80 against 4–72 throws while an absent one gives 10. The message names the rotation
// angle only for the key "angle" and the font size for every other key.
double number_or(const ConvertRequest& request, std::string_view key, double fallback, double low,
                 double high) {
    const std::optional<double> value = option_number(request, key);
    if (!value || !std::isfinite(*value)) return fallback;
    if (*value < low || *value > high) {
        throw ConversionError(std::string(key == "angle" ? "旋转角度" : "字号") + "超出范围（" +
                              pdf_number(static_cast<float>(low)) + "–" +
                              pdf_number(static_cast<float>(high)) + "）");
    }
    return *value;
}

StampSettings stamp_settings(const ConvertRequest& request) {
    StampSettings settings;
    // Any kind other than exactly "numbers", absent included, gives a watermark.
    settings.numbers = option_string(request, "kind").value_or("watermark") == "numbers";
    if (settings.numbers) {
        settings.text =
            option_string(request, "number_format").value_or("第 {n} 页 / 共 {total} 页");
        settings.size = number_or(request, "number_size", 10, 4, 72);
        settings.position = option_string(request, "position").value_or("bottom-center");
        // Page numbers are drawn fully opaque; the opacity option applies only to watermarks.
        settings.opacity = 1;
        if (trim_unicode_whitespace(settings.text).empty()) throw ConversionError("请填写页码格式");
    } else {
        settings.text = option_string(request, "text").value_or("");
        settings.size = number_or(request, "font_size", 48, 4, 200);
        settings.angle = number_or(request, "angle", 45, -360, 360);
        const std::string opacity = option_string(request, "opacity").value_or("0.3");
        // Only the strings "0.15" and "0.5" are recognised; any other value, such as "0.4", falls
        // back to 0.3.
        settings.opacity = opacity == "0.15" ? 0.15 : opacity == "0.5" ? 0.5 : 0.3;
        if (trim_unicode_whitespace(settings.text).empty()) throw ConversionError("请填写水印文字");
    }
    return settings;
}

// Decodes UTF-8 through next_code_point, which advances at past each character it reads.
std::u32string to_u32(std::string_view text) {
    std::u32string out;
    for (std::size_t at = 0; at < text.size();) out += next_code_point(text, at);
    return out;
}

// Resumes the search after the inserted text, so a replacement that contains from is not
// rescanned; e.g. "{n} of {total}" with {n}→"3" gives "3 of {total}".
std::string replace_all(std::string text, std::string_view from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Writes the six numbers a b c d e f followed by cm, which concatenates the matrix onto the
// current transformation.
void append_matrix(std::string& out, const std::array<double, 6>& m) {
    for (const double value : m) {
        append_pdf_number(out, static_cast<float>(value));
        out += ' ';
    }
    out += "cm\n";
}

// Lays out one line of stamp text; the fonts it needs are named through the chain.
class StampText {
  public:
    // Text-space operators drawing the text with its start at the origin, and its width.
    struct Line {
        // Tf/Tj pairs, one per run, with no BT/ET or position; page_overlay supplies those.
        std::string operators;
        double width = 0;
    };

    // Splits the text into runs the chain can draw, one font per run. Each time the chain asks for
    // a resource name, the callback numbers a new one from the count already used (KsStamp1,
    // KsStamp2, ...) and keeps its font for font_resources. The width is the chain's measure
    // scaled by size over kEmPerTextHeight.
    Line line(std::u32string_view text, double size) {
        Line out;
        const auto runs = fonts_.runs(text, [&](const std::shared_ptr<EmbeddedFont>& font) {
            const std::string name = kFontPrefix + std::to_string(used_.size() + 1);
            used_.emplace(name, font);
            return name;
        });
        // No runs means no available font could draw the characters.
        if (runs.empty()) throw ConversionError("系统中没有能显示这些文字的字体");
        out.width = fonts_.measure(text) / kEmPerTextHeight * size;
        for (const FontChain::Run& run : runs) {
            out.operators += "/" + run.resource + " ";
            append_pdf_number(out.operators, static_cast<float>(size));
            out.operators += " Tf <" + run.glyphs_hex + "> Tj\n";
        }
        return out;
    }

    // The font dictionaries, once every page's text is laid out (the subsets are final).
    Object font_resources(QPDF& pdf) const {
        Object fonts = Object::newDictionary();
        for (const auto& [name, font] : used_) {
            // Each font object is built now from the glyphs that all earlier line calls asked for,
            // and made indirect so every page shares it.
            fonts.replaceKey("/" + name, pdf.makeIndirectObject(font->make_object(pdf)));
        }
        return fonts;
    }

  private:
    FontChain fonts_;
    // Resource name to font, filled by line and read by font_resources.
    std::map<std::string, std::shared_ptr<EmbeddedFont>> used_;
};

// The overlay of one page, in the page's user space.
std::string page_overlay(const ShownPage& shown, const StampText::Line& line,
                         const StampSettings& settings) {
    // q saves the state so the matrix, colour and opacity set below end at the closing Q;
    // shown.to_user is concatenated first so coordinates measured against shown.width and
    // shown.height land in user space.
    std::string out = "q\n";
    append_matrix(out, shown.to_user);
    out += std::string(kStateName) + " gs\n";
    // Black for numbers and mid grey for watermarks, set with the fill gray operator g.
    out += settings.numbers ? "0 g\n" : "0.5 g\n";
    double x = 0;
    double y = 0;
    if (settings.numbers) {
        const std::string& at = settings.position;
        // Worked case: "top-right" on a page 595 wide with text 100 wide gives x = 595 − 28.35 −
        // 100 = 466.65; any position not ending in left or right is centred.
        x = at.ends_with("left")    ? kEdge
            : at.ends_with("right") ? shown.width - kEdge - line.width
                                    : (shown.width - line.width) / 2;
        // A top position puts the baseline kEdge plus one text size below the top; every other
        // position puts it kEdge above the bottom.
        y = at.starts_with("top") ? shown.height - kEdge - settings.size : kEdge;
    } else {
        // Converts degrees to radians for a matrix that rotates by the angle and moves the origin
        // to the page centre; 45° gives c = s ≈ 0.707.
        const double turn = settings.angle * std::numbers::pi / 180;
        const double c = std::cos(turn);
        const double s = std::sin(turn);
        append_matrix(out, {c, s, -s, c, shown.width / 2, shown.height / 2});
        // Centred on the page middle: half the width back, a third of the size down.
        x = -line.width / 2;
        y = -settings.size / 3;
    }
    // Td places the start of the line at (x, y) in the current space; ET and Q end the text object
    // and the saved state.
    out += "BT\n";
    append_pdf_number(out, static_cast<float>(x));
    out += ' ';
    append_pdf_number(out, static_cast<float>(y));
    out += " Td\n" + line.operators + "ET\nQ\n";
    return out;
}

// Adds to the page's resources without touching a resource dictionary another page shares.
void add_resources(QPDFPageObjectHelper& page, Object fonts, const Object& state) {
    Object resources = page.getObjectHandle().getKey("/Resources");
    resources = resources.isDictionary() ? resources.shallowCopy() : Object::newDictionary();
    Object font_dict = resources.getKey("/Font");
    font_dict = font_dict.isDictionary() ? font_dict.shallowCopy() : Object::newDictionary();
    for (const std::string& key : fonts.getKeys()) font_dict.replaceKey(key, fonts.getKey(key));
    resources.replaceKey("/Font", font_dict);
    Object states = resources.getKey("/ExtGState");
    states = states.isDictionary() ? states.shallowCopy() : Object::newDictionary();
    states.replaceKey(kStateName, state);
    resources.replaceKey("/ExtGState", states);
    // The copied dictionary is written back onto this page only.
    page.getObjectHandle().replaceKey("/Resources", resources);
}

}  // namespace

ConvertResult run_pdfstamp(const ConvertRequest& request, const std::string& /*task_id*/,
                           const ProgressSink& sink) {
    const std::string& input = require_first_input(request, kChineseInputMessages);
    const StampSettings settings = stamp_settings(request);
    const fs::path out_dir(request.outputDir);
    // A stem "report" gives report_numbered.pdf or report_watermarked.pdf.
    const fs::path output = out_dir / (output_stem(request, input, "document") +
                                       (settings.numbers ? "_numbered.pdf" : "_watermarked.pdf"));

    sink.report(10, "正在读取 PDF");
    const std::unique_ptr<QPDF> pdf = load_pdf(input, pdf_password(request));
    QPDFPageDocumentHelper document(*pdf);
    // Resources and boxes inherited from the page tree move onto each page first.
    document.pushInheritedAttributesToPage();
    std::vector<QPDFPageObjectHelper> pages = document.getAllPages();
    if (pages.empty()) throw ConversionError("PDF 没有页面");

    StampText text;
    std::vector<std::string> overlays;
    // Fixed before the loop, so {total} is the same on every page.
    const std::string total = std::to_string(pages.size());
    for (std::size_t k = 0; k < pages.size(); ++k) {
        // Page numbers are 1-based; a watermark's text is the same on every page but still laid
        // out for each page.
        const std::string words =
            settings.numbers ? replace_all(replace_all(settings.text, "{n}", std::to_string(k + 1)),
                                           "{total}", total)
                             : settings.text;
        const StampText::Line line = text.line(to_u32(words), settings.size);
        overlays.push_back(page_overlay(shown_page(pages[k].getObjectHandle()), line, settings));
    }

    sink.report(50, "正在添加" + std::string(settings.numbers ? "页码" : "水印"));
    // Built only after every page's line call, so each subset holds all glyphs used on any page.
    Object fonts = text.font_resources(*pdf);
    Object state = Object::newDictionary();
    state.replaceKey("/Type", Object::newName("/ExtGState"));
    // Fill (ca) and stroke (CA) alpha are written with two decimals, and the state is made
    // indirect so every page references the same object.
    state.replaceKey("/ca", Object::newReal(settings.opacity, 2));
    state.replaceKey("/CA", Object::newReal(settings.opacity, 2));
    state = pdf->makeIndirectObject(state);
    for (std::size_t k = 0; k < pages.size(); ++k) {
        add_resources(pages[k], fonts, state);
        // The page's own drawing is closed off so its state cannot bend the overlay.
        pages[k].addPageContents(Object::newStream(pdf.get(), "q\n"), true);
        pages[k].addPageContents(Object::newStream(pdf.get(), "Q\n" + overlays[k]), false);
    }

    sink.report(80, "正在写入");
    ensure_output_dir(out_dir);
    // Object streams are generated when the file is written.
    save_pdf(*pdf, output, [](QPDFWriter& writer) { writer.setObjectStreamMode(qpdf_o_generate); });
    const std::string output_text = path_to_utf8(output);
    sink.report(100, "已生成 " + output_text);
    // Returns the single output path and a summary with the page count and file name.
    return ConvertResult{{output_text},
                         std::string(settings.numbers ? "已添加页码：" : "已添加水印：") + total +
                             " 页 → " + output.filename().string()};
}

}  // namespace kestrova

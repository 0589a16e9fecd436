#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrova {

class EmbeddedFont;

// A small PDF generator: pages sized in millimetres, one optional-content layer per page,
// stroked paths and text in the standard Type1 fonts. Content is collected in memory and
// turned into QPDF objects when the document is saved.
//
//   PdfDocument doc("Title", 210, 297);          // first page, layer "Layer 1"
//   const PdfFont font = doc.add_font(StandardFont::Helvetica);
//   doc.layer(0).add_text(font, 10, 20, 267, "Hello");
//   doc.layer(0).add_path({{{20, 20}, {190, 20}}}, false);
//   doc.save(path);                               // throws ConversionError on OS failure

// 1 mm in PDF points; lengths are converted in single precision.
inline constexpr float kPointsPerMillimetre = 2.834646f;
float mm_to_pt(double millimetres);

inline constexpr std::string_view kDefaultLayerName = "Layer 1";

// Built in to every PDF reader: never embedded, always WinAnsiEncoding.
enum class StandardFont { Helvetica, Courier };

// A font registered with a document; usable on every page of that document.
class PdfFont {
  public:
    StandardFont font() const { return font_; }
    const std::string& resource_name() const { return resource_name_; }  // e.g. "F1"

  private:
    friend class PdfDocument;
    PdfFont(StandardFont font, std::string resource_name)
        : font_(font), resource_name_(std::move(resource_name)) {}
    StandardFont font_;
    std::string resource_name_;
};

// A point of a path in millimetres from the page's lower-left corner. Runs of two control
// points followed by an on-curve point make a cubic Bezier segment; an on-curve point
// without controls makes a straight segment. Controls that are not in such a pair are
// dropped (the segment becomes straight).
struct PathPoint {
    double x = 0;
    double y = 0;
    bool control = false;
};

// The optional-content layer of one page. Everything drawn goes into that layer.
class PdfLayer {
  public:
    const std::string& name() const { return name_; }

    // Strokes the path: "S" when open, "s" (close and stroke) when closed. Returns false and
    // draws nothing when the path has no on-curve point or a coordinate is not finite in points.
    bool add_path(std::span<const PathPoint> points, bool closed);

    // One text object: BT, Tf at size_pt, Td to (x_mm, y_mm) in points, the text as a
    // WinAnsiEncoding hex string with Tj, ET. Characters the encoding lacks are left out.
    // Returns false and draws nothing when the size or position is not finite.
    bool add_text(const PdfFont& font, double size_pt, double x_mm, double y_mm,
                  std::string_view utf8_text);

    // Appends content operators as they are (the caller keeps the stream valid): drawing
    // with colours, widths, dashes, fills and embedded fonts.
    void add_content(std::string operators) {
        if (content_.empty()) {
            content_ = std::move(operators);  // a large page is taken over, not copied
        } else {
            content_ += operators;
        }
    }

    // The content operators drawn so far (without the layer's marked-content bracket).
    const std::string& content() const { return content_; }

  private:
    friend class PdfDocument;
    explicit PdfLayer(std::string name) : name_(std::move(name)) {}
    std::string name_;
    std::string content_;
};

class PdfDocument {
  public:
    // A document with its first page; creation and modification dates are "now".
    PdfDocument(std::string title, double width_mm, double height_mm,
                std::string_view layer_name = kDefaultLayerName);

    // Appends a page with a layer of its own; returns the new page's index.
    std::size_t add_page(double width_mm, double height_mm,
                         std::string_view layer_name = kDefaultLayerName);
    std::size_t page_count() const { return pages_.size(); }

    // The layer of a page; the reference stays valid while the document lives.
    PdfLayer& layer(std::size_t page_index);

    // Registers a font (once per kind; a second call returns the same resource).
    PdfFont add_font(StandardFont font);

    // Registers an embedded font; returns its resource name ("E1", ...). Its subset is
    // made from the glyphs it has been told of when the document is saved.
    std::string add_embedded_font(std::shared_ptr<EmbeddedFont> font);

    // The resource name ("D1", ...) of a dash pattern ("[6 3]", lengths in points) held as a
    // graphics state, for "/D1 gs": registered once per distinct pattern while fewer than
    // `most` are; nothing once that many are and this one is not among them.
    std::optional<std::string> dash_state(const std::string& pattern, std::size_t most);

    // Fixes the dates written to /Info (tests use a known instant).
    void set_dates(std::chrono::system_clock::time_point when) { dates_ = when; }

    // Writes the document with compressed streams, creating or replacing the file. An OS
    // failure throws ConversionError with the system's description; QPDF's own failures
    // pass as its exceptions.
    void save(const std::filesystem::path& output) const;

  private:
    struct Page {
        float width_pt;
        float height_pt;
        PdfLayer layer;
    };
    std::string title_;
    std::chrono::system_clock::time_point dates_;
    std::deque<Page> pages_;  // deque: layer references survive add_page
    std::vector<StandardFont> fonts_;
    std::vector<std::shared_ptr<EmbeddedFont>> embedded_fonts_;
    std::vector<std::string> dash_states_;
    std::unordered_map<std::string, std::size_t> dash_state_index_;
};

}  // namespace kestrova

#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrova {

class EmbeddedFont;
class PdfDocument;

// CAD text heights are capital heights; the font is set this many times larger so that
// capitals come out at the drawing's height.
inline constexpr double kEmPerTextHeight = 1.35;

// The fonts that draw a drawing's text: for each character the first TrueType font
// fontconfig offers that has its glyph (sans-serif first, Chinese forms for CJK), each
// embedded in the document as a subset once text is drawn with it. SHX and other font names of the
// drawing all map to this chain. Characters no installed font has are left out.
class FontChain {
  public:
    FontChain();
    ~FontChain();
    FontChain(const FontChain&) = delete;
    FontChain& operator=(const FontChain&) = delete;

    // Width of the text in text heights (what kEmPerTextHeight sets).
    double measure(std::u32string_view text);

    // Consecutive characters of one font, its glyph ids as 4-digit hex (Identity-H).
    struct Run {
        std::string resource;  // "E1", ...
        std::string glyphs_hex;
    };
    // The runs that draw the text; the glyphs are marked used for the subsets.
    std::vector<Run> runs(std::u32string_view text, PdfDocument& document);
    // The same for any document: add_font gives a font its resource name the first time it is
    // drawn with.
    using FontAdder = std::function<std::string(const std::shared_ptr<EmbeddedFont>&)>;
    std::vector<Run> runs(std::u32string_view text, const FontAdder& add_font);

  private:
    struct Entry {
        std::shared_ptr<EmbeddedFont> font;
        std::string resource;  // empty until first drawn with
    };
    // Index into fonts_ of the font for the character; nothing when none has it.
    std::optional<std::size_t> font_for(char32_t c);
    std::optional<std::size_t> load(const std::string& file, int index);

    std::vector<Entry> fonts_;
    std::map<std::pair<std::string, int>, std::optional<std::size_t>> loaded_;
    std::unordered_map<char32_t, std::optional<std::size_t>> choice_;
};

}  // namespace kestrova

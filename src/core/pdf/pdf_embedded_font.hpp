#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QPDF;
class QPDFObjectHandle;

namespace kestrova {

// A TrueType font file (or one face of a collection) whose used glyphs are embedded as a
// subset: a Type0 font with Identity-H encoding, a CIDFontType2 descendant whose CIDs are
// the glyph ids, widths and a ToUnicode map so the text stays searchable and copyable.
class EmbeddedFont {
  public:
    // Throws std::runtime_error when the file cannot be read or is not a TrueType font.
    EmbeddedFont(const std::filesystem::path& file, unsigned face_index);
    ~EmbeddedFont();
    EmbeddedFont(const EmbeddedFont&) = delete;
    EmbeddedFont& operator=(const EmbeddedFont&) = delete;

    // The glyph for a character; nothing when the font lacks it.
    std::optional<std::uint16_t> glyph(char32_t code_point) const;
    // Advance width of a glyph in text space units (1000 per em).
    double advance(std::uint16_t glyph) const;
    // Remembers that the glyph shows the character (for widths, subset and ToUnicode).
    void use(std::uint16_t glyph, char32_t code_point);

    const std::string& family() const { return family_; }

    // The font dictionary with its subset, ready to go into a page's /Font resources.
    QPDFObjectHandle make_object(QPDF& pdf) const;

  private:
    struct Face;
    std::unique_ptr<Face> face_;
    std::string family_;
    std::map<std::uint16_t, char32_t> used_;
};

}  // namespace kestrova

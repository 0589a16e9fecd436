/*
 * Measures how wide text comes out in the face that fontconfig gives a family on this machine, and
 * from that how much character spacing to take off a line. face() resolves a family, weight and
 * slant through fontconfig to a font file, loads it with HarfBuzz and caches the outcome by key,
 * failures included. width() shapes the text in that face and sums the glyph advances.
 * reader_condense() adds up width() over a line's runs, compares the sum with the source line's
 * box and spreads the excess over its characters, up to a cap.
 */
#include "core/ooxml/reader_faces.hpp"

#include <algorithm>

#include "core/common/font_handles.hpp"
#include "core/common/text.hpp"
#include "core/ooxml/office_fonts.hpp"

namespace kestrova {
namespace {

// A line this much wider than its source is left alone (measuring noise, rounding).
constexpr double kTolerance = 0.01;
// At most this share of the size is taken off a character: enough for DejaVu Sans in place of
// Calibri, little enough that word spaces stay spaces. Text the source clipped (a cell too
// narrow for it) would otherwise be crushed to its visible width.
constexpr double kMostPerCharacter = 0.11;

}  // namespace

// A HarfBuzz font scaled to its own units per em, so advances come out in font units and
// units_per_em turns them back into ems.
struct ReaderFaces::Face {
    FontPtr font;
    double units_per_em = 1000;
};

ReaderFaces::ReaderFaces() = default;

ReaderFaces::~ReaderFaces() = default;

ReaderFaces::ReaderFaces(ReaderFaces&&) noexcept = default;

ReaderFaces& ReaderFaces::operator=(ReaderFaces&&) noexcept = default;

ReaderFaces::Face* ReaderFaces::face(const std::string& family, bool bold, bool italic) {
    // Example keys: "Arial" bold upright is "Arial|b", italic regular is "Arial|i", plain is
    // "Arial|"; all four combinations stay distinct.
    const std::string key = family + (bold ? "|b" : "|") + (italic ? "i" : "");
    // A hit may be a stored null: a family that found no usable face is not searched for again.
    if (const auto it = faces_.find(key); it != faces_.end()) return it->second.get();
    std::unique_ptr<Face> found;
    PatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
    FcChar8* file = nullptr;
    int index = 0;
    if (match && FcPatternGetString(match.get(), FC_FILE, 0, &file) == FcResultMatch) {
        // The face's index within a collection file; it stays 0 when the match gives none.
        FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
        BlobPtr blob(hb_blob_create_from_file_or_fail(reinterpret_cast<const char*>(file)));
        if (blob) {
            FacePtr hb_face(hb_face_create(blob.get(), static_cast<unsigned>(index)));
            const unsigned upem = hb_face_get_upem(hb_face.get());
            // A face with no units per em or no glyphs counts as no match, and found stays null.
            if (upem > 0 && hb_face_get_glyph_count(hb_face.get()) > 0) {
                found = std::make_unique<Face>();
                found->font.reset(hb_font_create(hb_face.get()));
                hb_font_set_scale(found->font.get(), static_cast<int>(upem),
                                  static_cast<int>(upem));
                found->units_per_em = upem;
            }
        }
    }
    // The pointer is taken before the move, and a null found is stored as well, so the miss is
    // cached.
    Face* out = found.get();
    faces_.emplace(key, std::move(found));
    return out;
}

std::optional<double> ReaderFaces::width(const std::string& family, bool bold, bool italic,
                                         std::string_view text, double size) {
    Face* f = face(family, bold, italic);
    if (!f) return std::nullopt;
    BufferPtr buffer(hb_buffer_create());
    hb_buffer_add_utf8(buffer.get(), text.data(), static_cast<int>(text.size()), 0,
                       static_cast<int>(text.size()));
    // Sets direction, script and language from the text itself, which hb_shape needs before it can
    // shape.
    hb_buffer_guess_segment_properties(buffer.get());
    hb_shape(f->font.get(), buffer.get(), nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* glyphs = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
    double advance = 0;
    for (unsigned i = 0; i < count; ++i) {
        // Glyph 0 means the face lacks that character; a reader would set it in another face, so
        // no width is given at all.
        if (glyphs[i].codepoint == 0) return std::nullopt;
        advance += positions[i].x_advance;
    }
    // Example: advances summing to 5000 in a 1000-unit face at 12 pt give 5 em × 12 = 60 pt.
    return advance / f->units_per_em * size;
}

double reader_condense(ReaderFaces& faces, const layout::TextLine& line, SpacingReach reach) {
    double measured = 0;
    double size = 0;
    std::size_t count = 0;
    for (const layout::TextRun& run : line.runs) {
        if (run.text.empty()) continue;
        // East Asian text is set in a face of its own, chosen by the reader per character.
        if (run.font_size <= 0 || has_cjk(run.text)) return 0;
        const OfficeFont font = office_font(run.font_name, run.serif, run.monospace);
        const auto width = faces.width(font.family, run.bold, run.italic, run.text, run.font_size);
        if (!width) return 0;
        measured += *width;
        // The largest run size on the line sets the cap below.
        size = std::max(size, run.font_size);
        // Counts the characters that take spacing; with AllButRunEnd the last character of each
        // run takes none.
        count += code_point_count(run.text) - (reach == SpacingReach::AllButRunEnd ? 1 : 0);
    }
    const double source = line.box.width();
    // Example: a 100 pt source line measured at 101 pt is within the 1 % tolerance, so nothing is
    // taken off.
    if (count < 1 || source <= 0 || measured <= source * (1 + kTolerance)) return 0;
    // Example: 110 pt measured against 100 pt over 40 characters at 10 pt gives 0.25 pt each; over
    // 5 characters it would be 2 pt, capped at 1.1 pt.
    return std::min((measured - source) / static_cast<double>(count), kMostPerCharacter * size);
}

}  // namespace kestrova

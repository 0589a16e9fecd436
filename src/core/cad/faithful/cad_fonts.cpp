/*
 * Picks, for each character of drawing text, a font that has its glyph, and turns text into glyph
 * runs per font for the PDF. font_for first tries the fonts already loaded, in load order. It then
 * asks fontconfig for sans-serif matches and loads the first TrueType file with the glyph through
 * load, which caches each file and face index. Both caches remember misses as well as hits, so
 * each character and each file is resolved at most once per chain. measure and runs both go
 * through font_for. runs also registers a font with the document the first time one of its glyphs
 * is drawn.
 */
#include "core/cad/faithful/cad_fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <stdexcept>

#include "core/common/font_handles.hpp"
#include "core/common/text.hpp"
#include "core/pdf/pdf_document.hpp"
#include "core/pdf/pdf_embedded_font.hpp"

namespace kestrova {
namespace {}  // namespace

FontChain::FontChain() = default;

FontChain::~FontChain() = default;

// Gives the face's index in fonts_, or nothing when EmbeddedFont throws a runtime_error. A failure
// is cached under its key too, so a file that cannot be read is not opened again for a later
// character.
std::optional<std::size_t> FontChain::load(const std::string& file, int index) {
    const auto key = std::pair{file, index};
    if (const auto it = loaded_.find(key); it != loaded_.end()) return it->second;
    std::optional<std::size_t> slot;
    try {
        fonts_.push_back({std::make_shared<EmbeddedFont>(file, static_cast<unsigned>(index)), {}});
        slot = fonts_.size() - 1;
    } catch (const std::runtime_error&) {
        // not TrueType (CFF outlines) or unreadable: the next candidate is tried
    }
    loaded_[key] = slot;
    return slot;
}

std::optional<std::size_t> FontChain::font_for(char32_t c) {
    if (const auto it = choice_.find(c); it != choice_.end()) return it->second;
    std::optional<std::size_t> chosen;
    // Loaded fonts are tried in load order, so a font already chosen keeps serving later
    // characters it covers.
    for (std::size_t i = 0; i < fonts_.size() && !chosen; ++i) {
        if (fonts_[i].font->glyph(c)) chosen = i;
    }
    // Characters below U+0020 never start a fontconfig search; when no loaded font has them, they
    // are left out.
    if (!chosen && c >= 0x20) {
        PatternPtr pattern(FcPatternCreate());
        CharSetPtr chars(FcCharSetCreate());
        FcCharSetAddChar(chars.get(), c);
        FcPatternAddCharSet(pattern.get(), FC_CHARSET, chars.get());
        FcPatternAddString(pattern.get(), FC_FAMILY,
                           reinterpret_cast<const FcChar8*>("sans-serif"));
        if (is_cjk(c))
            FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
        FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        // With trim off, FcFontSort lists the installed fonts ordered by how well they match. The
        // loop below can then skip candidates that lack the glyph or are not TrueType.
        FontSetPtr set(FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
        for (int i = 0; set && i < set->nfont && !chosen; ++i) {
            FcPattern* font = set->fonts[i];
            FcChar8* file = nullptr;
            FcChar8* format = nullptr;
            FcCharSet* has = nullptr;
            int index = 0;
            if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
            if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch ||
                !FcCharSetHasChar(has, c)) {
                continue;
            }
            // A font that reports no format is still tried; load catches any file EmbeddedFont
            // cannot read.
            if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
                std::string_view(reinterpret_cast<const char*>(format)) != "TrueType") {
                continue;
            }
            FcPatternGetInteger(font, FC_INDEX, 0, &index);
            const auto slot = load(reinterpret_cast<const char*>(file), index);
            // The loaded font's own glyph lookup has the last word, not fontconfig's charset
            // alone.
            if (slot && fonts_[*slot].font->glyph(c)) chosen = slot;
        }
    }
    // Nothing is cached as well, so a missing character does not repeat the search.
    choice_[c] = chosen;
    return chosen;
}

// Advances are read in thousandths of an em. For example, advances of 600 and 400 sum to 1.0 em,
// which is returned as 1.35 text heights. Characters without a font add nothing.
double FontChain::measure(std::u32string_view text) {
    double em = 0;
    for (const char32_t c : text) {
        const auto slot = font_for(c);
        if (!slot) continue;
        const EmbeddedFont& font = *fonts_[*slot].font;
        em += font.advance(*font.glyph(c)) / 1000.0;
    }
    return em * kEmPerTextHeight;
}

std::vector<FontChain::Run> FontChain::runs(std::u32string_view text, PdfDocument& document) {
    return runs(text, [&](const std::shared_ptr<EmbeddedFont>& font) {
        return document.add_embedded_font(font);
    });
}

// A new run starts whenever the chosen font changes. If A and B come from font 0 and C from font
// 1, then "ABC" gives two runs, and "ACA" gives three.
std::vector<FontChain::Run> FontChain::runs(std::u32string_view text, const FontAdder& add_font) {
    std::vector<Run> out;
    std::optional<std::size_t> current;
    for (const char32_t c : text) {
        const auto slot = font_for(c);
        if (!slot) continue;
        Entry& entry = fonts_[*slot];
        // Calls add_font only once per font; the resource name is kept in the entry afterwards.
        if (entry.resource.empty()) entry.resource = add_font(entry.font);
        const std::uint16_t glyph = *entry.font->glyph(c);
        entry.font->use(glyph, c);
        if (current != slot) {
            out.push_back({entry.resource, {}});
            current = slot;
        }
        char hex[8];
        // Four uppercase hex digits per glyph, so glyph 37 is written 0025.
        std::snprintf(hex, sizeof hex, "%04X", glyph);
        out.back().glyphs_hex += hex;
    }
    return out;
}

}  // namespace kestrova

// The embedded-font subsetter on any text: each character goes to the first of the system's
// TrueType fonts (a sans-serif face, then Chinese faces) that has it, every used font is made
// into its PDF object with the subset, widths and ToUnicode map, and the map read back must give
// each glyph the character it was first used for, the subset must keep every used glyph id.
#include <fontconfig/fontconfig.h>
#include <harfbuzz/hb.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/common/font_handles.hpp"
#include "core/common/text.hpp"
#include "core/page_text/to_unicode_cmap.hpp"
#include "core/pdf/pdf_embedded_font.hpp"

namespace {

using kestrova::BlobPtr;
using kestrova::FacePtr;
using kestrova::FontSetPtr;
using kestrova::PatternPtr;

using FontFile = std::pair<std::string, int>;

// The sans-serif face first, then TrueType faces that cover Chinese, as the text writers choose.
std::vector<FontFile> find_fonts() {
    std::vector<FontFile> files;
    const auto add_matches = [&](const char* family, const char* lang) {
        const PatternPtr pattern(FcPatternCreate());
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        if (lang) {
            FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(lang));
        }
        FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        const FontSetPtr set(FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
        for (int i = 0; set && i < set->nfont && files.size() < 4; ++i) {
            FcChar8* file = nullptr;
            FcChar8* format = nullptr;
            int index = 0;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
                FcPatternGetString(set->fonts[i], FC_FONTFORMAT, 0, &format) != FcResultMatch ||
                std::string_view(reinterpret_cast<const char*>(format)) != "TrueType") {
                continue;
            }
            FcLangSet* langs = nullptr;
            if (lang && (FcPatternGetLangSet(set->fonts[i], FC_LANG, 0, &langs) != FcResultMatch ||
                         FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(lang)) ==
                             FcLangDifferentLang)) {
                continue;  // the sorted list goes on with faces of other scripts
            }
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            FontFile found{reinterpret_cast<const char*>(file), index};
            bool known = false;
            for (const FontFile& f : files) known = known || f == found;
            if (!known) {
                files.push_back(std::move(found));
                if (!lang) break;  // one Latin face
            }
        }
    };
    add_matches("sans-serif", nullptr);
    add_matches("sans-serif", "zh-cn");
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Finding the system's fonts is slow; the fonts themselves are opened afresh for each input
    // so that no subset carries glyphs of an earlier one.
    static const std::vector<FontFile> files = find_fonts();
    std::vector<std::unique_ptr<kestrova::EmbeddedFont>> fonts;
    for (const auto& [file, index] : files) {
        fonts.push_back(std::make_unique<kestrova::EmbeddedFont>(file, index));
    }
    // For each font the character each glyph was first used for, as the subset records it.
    std::vector<std::map<std::uint16_t, char32_t>> expected(fonts.size());

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::size_t pos = 0, count = 0; pos < text.size() && count < 4096; ++count) {
        const char32_t c = kestrova::next_code_point(text, pos);
        for (std::size_t i = 0; i < fonts.size(); ++i) {
            if (const auto glyph = fonts[i]->glyph(c)) {
                fonts[i]->use(*glyph, c);
                expected[i].emplace(*glyph, c);
                break;
            }
        }
    }

    QPDF pdf;
    pdf.emptyPDF();
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        if (expected[i].empty()) continue;
        QPDFObjectHandle font = fonts[i]->make_object(pdf);
        QPDFObjectHandle to_unicode = font.getKey("/ToUnicode");
        const auto map_bytes = to_unicode.getStreamData(qpdf_dl_all);
        const auto map = kestrova::ToUnicodeCMap::parse(std::string_view(
            reinterpret_cast<const char*>(map_bytes->getBuffer()), map_bytes->getSize()));
        for (const auto& [glyph, c] : expected[i]) {
            const auto read = map.lookup(glyph, 2);
            // A lone U+FEFF or U+FFFE target reads as a byte-order mark, as readers take it.
            const bool mark = c == 0xFEFF || c == 0xFFFE;
            if (read != std::u32string(1, c) && !(mark && read == std::u32string())) std::abort();
        }

        QPDFObjectHandle program = font.getKey("/DescendantFonts")
                                       .getArrayItem(0)
                                       .getKey("/FontDescriptor")
                                       .getKey("/FontFile2");
        const auto program_bytes = program.getStreamData(qpdf_dl_all);
        const BlobPtr blob(hb_blob_create(reinterpret_cast<const char*>(program_bytes->getBuffer()),
                                          static_cast<unsigned>(program_bytes->getSize()),
                                          HB_MEMORY_MODE_READONLY, nullptr, nullptr));
        const FacePtr subset(hb_face_create(blob.get(), 0));
        // Glyph ids are kept, so the subset must reach the largest one used.
        if (hb_face_get_glyph_count(subset.get()) <= expected[i].rbegin()->first) std::abort();
    }
    return 0;
}

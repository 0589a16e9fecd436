/*
 * Maps a PDF font name to the family and Word generic family that an office document should name
 * for it. The name is squeezed to lower case without spaces, hyphens, underscores or commas, then
 * matched against kKnown in table order. The first hit wins, so a needle must come before any
 * shorter needle it contains. A hit that names a family keeps that family with the generic of its
 * kind, and a hit with no family takes the common face of its kind. With no hit, the name's own
 * hints and the serif and monospace flags pick serif, sans or typewriter.
 */
#include "core/ooxml/office_fonts.hpp"

#include <cctype>

namespace kestrova {
namespace {

// Other is handled like Sans by common_face; it differs only when its entry names a family, which
// then gets the generic "auto".
enum class Kind { Serif, Sans, Mono, Other };

// One table row. needle is matched as a substring unless prefix is set, in which case the squeezed
// name must start with it.
struct Known {
    std::string_view needle;  // in the squeezed lower-case name
    bool prefix;              // the name must start with it (short TeX names)
    std::string_view family;  // empty: the common face of its kind
    Kind kind;
};

// Most specific first: "dejavusansmono" before "dejavusans", "notosanscjk" before "sans".
constexpr Known kKnown[] = {
    {"simsun", false, "SimSun", Kind::Serif},
    {"stsong", false, "SimSun", Kind::Serif},
    {"song", false, "SimSun", Kind::Serif},
    {"simhei", false, "SimHei", Kind::Sans},
    {"yahei", false, "Microsoft YaHei", Kind::Sans},
    {"dengxian", false, "DengXian", Kind::Sans},
    {"kaiti", false, "KaiTi", Kind::Serif},
    {"fangsong", false, "FangSong", Kind::Serif},
    {"notosanscjk", false, "Noto Sans CJK SC", Kind::Sans},
    {"notoserifcjk", false, "Noto Serif CJK SC", Kind::Serif},
    {"dejavusansmono", false, "DejaVu Sans Mono", Kind::Mono},
    {"dejavusans", false, "DejaVu Sans", Kind::Sans},
    {"dejavuserif", false, "DejaVu Serif", Kind::Serif},
    // Typewriter faces and their clones.
    {"courier", false, {}, Kind::Mono},
    {"liberationmono", false, {}, Kind::Mono},
    {"nimbusmono", false, {}, Kind::Mono},
    {"texgyrecursor", false, {}, Kind::Mono},
    {"cousine", false, {}, Kind::Mono},
    {"cmtt", true, {}, Kind::Mono},
    {"lmmono", true, {}, Kind::Mono},
    {"latinmodernmono", true, {}, Kind::Mono},
    // Times and the faces drawn to its widths.
    {"timesnewroman", false, {}, Kind::Serif},
    {"times", false, {}, Kind::Serif},
    {"liberationserif", false, {}, Kind::Serif},
    {"nimbusrom", false, {}, Kind::Serif},
    {"texgyretermes", false, {}, Kind::Serif},
    {"tinos", false, {}, Kind::Serif},
    {"freeserif", false, {}, Kind::Serif},
    // The narrow cuts, a fifth narrower than the faces they are cut from.
    {"arialnarrow", false, "Arial Narrow", Kind::Sans},
    {"helveticanarrow", false, "Arial Narrow", Kind::Sans},
    {"liberationsansnarrow", false, "Arial Narrow", Kind::Sans},
    {"nimbussansnarrow", false, "Arial Narrow", Kind::Sans},
    {"nimbussannarrow", false, "Arial Narrow", Kind::Sans},
    {"nimbussanlregucond", false, "Arial Narrow", Kind::Sans},
    {"nimbussanlboldcond", false, "Arial Narrow", Kind::Sans},
    // Helvetica, Arial and theirs.
    {"arial", false, {}, Kind::Sans},
    {"helvetica", false, {}, Kind::Sans},
    {"liberationsans", false, {}, Kind::Sans},
    {"nimbussan", false, {}, Kind::Sans},
    {"texgyreheros", false, {}, Kind::Sans},
    {"arimo", false, {}, Kind::Sans},
    {"freesans", false, {}, Kind::Sans},
    // TeX's own faces: Computer Modern (cmr10, cmbx12, cmss10 ...) and Latin Modern.
    {"cmss", true, {}, Kind::Sans},
    {"lmsans", true, {}, Kind::Sans},
    {"latinmodernsans", true, {}, Kind::Sans},
    {"cmr", true, {}, Kind::Serif},
    {"cmb", true, {}, Kind::Serif},
    {"cmti", true, {}, Kind::Serif},
    {"cmsl", true, {}, Kind::Serif},
    {"cmcsc", true, {}, Kind::Serif},
    {"cmmi", true, {}, Kind::Serif},
    {"cmsy", true, {}, Kind::Serif},
    {"cmex", true, {}, Kind::Serif},
    {"sfrm", true, {}, Kind::Serif},
    {"sfbx", true, {}, Kind::Serif},
    {"sfti", true, {}, Kind::Serif},
    {"lmroman", true, {}, Kind::Serif},
    {"latinmodernroman", true, {}, Kind::Serif},
    {"lmmath", true, {}, Kind::Serif},
    // Other serif clones that have no common family of their own.
    {"texgyrepagella", false, {}, Kind::Serif},
    {"texgyreschola", false, {}, Kind::Serif},
    {"texgyrebonum", false, {}, Kind::Serif},
    {"urwpalladio", false, {}, Kind::Serif},
    {"p052", true, {}, Kind::Serif},
    {"c059", true, {}, Kind::Serif},
    {"palatino", false, {}, Kind::Serif},
    {"bookman", false, {}, Kind::Serif},
    {"centuryschoolbook", false, {}, Kind::Serif},
    {"texgyreadventor", false, {}, Kind::Sans},
    {"urwgothic", false, {}, Kind::Sans},
    // Families a reader commonly has, kept by name.
    {"calibri", false, "Calibri", Kind::Sans},
    {"cambria", false, "Cambria", Kind::Serif},
    // Their metric twins, made to stand in for them.
    {"carlito", false, "Calibri", Kind::Sans},
    {"caladea", false, "Cambria", Kind::Serif},
    // More office faces kept by name.
    {"consolas", false, "Consolas", Kind::Mono},
    {"segoeui", false, "Segoe UI", Kind::Sans},
    {"tahoma", false, "Tahoma", Kind::Sans},
    {"georgia", false, "Georgia", Kind::Serif},
    {"verdana", false, "Verdana", Kind::Sans},
    {"garamond", false, "Garamond", Kind::Serif},
    {"symbol", false, "Symbol", Kind::Other},
    {"standardsymbols", false, "Symbol", Kind::Other},
};

// "Times-Roman" becomes "timesroman" and "NimbusSanL-ReguCond" becomes "nimbussanlregucond". Other
// punctuation, such as '+', is kept.
std::string squeezed_lower(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == ' ' || c == '-' || c == '_' || c == ',') continue;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Serif gives Times New Roman ("roman"), Mono gives Courier New ("modern"), and Sans and Other
// fall through to Arial ("swiss").
OfficeFont common_face(Kind kind) {
    switch (kind) {
        case Kind::Serif:
            return {"Times New Roman", "roman"};
        case Kind::Mono:
            return {"Courier New", "modern"};
        case Kind::Sans:
        case Kind::Other:
            break;
    }
    return {"Arial", "swiss"};
}

}  // namespace

// Traced example: "CMR10" squeezes to "cmr10". No earlier needle occurs in it, and the prefix
// entry "cmr" matches, so the result is Times New Roman with generic "roman". Likewise
// "NimbusSanL-ReguCond" reaches the narrow entry before "nimbussan" and becomes Arial Narrow with
// "swiss".
OfficeFont office_font(std::string_view pdf_font, bool serif, bool monospace) {
    const std::string name = squeezed_lower(pdf_font);
    for (const Known& k : kKnown) {
        const bool hit = k.prefix ? name.starts_with(k.needle) : name.find(k.needle) != name.npos;
        if (!hit) continue;
        if (k.family.empty()) return common_face(k.kind);
        // The named family replaces the common face's family but keeps the generic of its kind;
        // for example, Consolas gets "modern".
        OfficeFont font = common_face(k.kind);
        font.family = std::string(k.family);
        if (k.kind == Kind::Other) font.generic = "auto";
        return font;
    }
    // Monospace wins over every other hint, including the serif flag.
    if (monospace || name.find("mono") != name.npos) return common_face(Kind::Mono);
    // "sans" or "gothic" in the name overrides the serif flag and serif hints: "FooSerifSans" with
    // serif set still becomes Arial.
    const bool sans = name.find("sans") != name.npos || name.find("gothic") != name.npos;
    if (!sans && (serif || name.find("serif") != name.npos || name.find("roman") != name.npos ||
                  name.find("mincho") != name.npos || name.find("antiqua") != name.npos)) {
        return common_face(Kind::Serif);
    }
    return common_face(Kind::Sans);
}

}  // namespace kestrova

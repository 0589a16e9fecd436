// Writes the fuzz targets' starting inputs: make_seeds OUTDIR makes OUTDIR/<target>/<name>.
// Every seed is made here by our own fixture code, small enough for the fuzzer to mutate.
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "cad/dxf_fixtures.hpp"
#include "cad/faithful_fixtures.hpp"
#include "support/pdf_builder.hpp"
#include "support/pdf_text_fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kestrova::testing;

using Seeds = std::vector<std::pair<std::string, std::string>>;

// Two bytes of page count in front of the range text, as the page-range target reads it.
std::string ranges(std::uint16_t pages, const std::string& text) {
    // Stores pages minus one, high byte first: 10 gives bytes 0 and 9, 300 gives 1 and 43, and
    // 65535 gives 255 and 254.
    std::string seed;
    seed += static_cast<char>((pages - 1) >> 8);
    seed += static_cast<char>((pages - 1) & 0xFF);
    return seed + text;
}

Seeds page_range_seeds() {
    // Covers open-ended and plus-signed ranges, a zero start, a backwards range, empty pieces and
    // stray spaces, non-ASCII spaces, a piece with two dashes, and the numbers 2^32 - 1 and 2^32
    // against a 65535-page count.
    return {{"list", ranges(10, "1-3, 5, 8-")},
            {"plus", ranges(300, "+2,+7-+9")},
            {"zero_start", ranges(4, "0-4")},
            {"backwards", ranges(9, "7-2,4")},
            {"blank_pieces", ranges(5, " 1 ,, 2- ,")},
            {"unicode_space", ranges(5, "\u30003\u00a0")},  // U+3000, "3", U+00A0
            {"bad", ranges(3, "1-2-3")},
            {"huge", ranges(65535, "4294967295,4294967296,1-")}};
}

std::string request(const std::string& options) {
    // The options text is spliced in without escaping, so callers must pass a whole JSON object;
    // every request built here names two inputs, an output folder and an output name.
    return R"({"feature":"pdfsplit","input":["/tmp/a.pdf","/tmp/b.pdf"],"outputDir":"/tmp/out",)"
           R"("outputName":"part","options":)" +
           options + "}";
}

Seeds request_seeds() {
    // The forms wrapped under "req" match the command's argument object and the others the bare
    // request. The rest give a null outputName, a key written twice, nested values with escaped
    // surrogate pairs and negative zero, and fields of the wrong JSON type.
    return {{"request", request(R"({"mode":"range","range":"1-3","every_n":2})")},
            {"args", R"({"req":)" + request(R"({"mode":"single","dpi":1.5e2})") + "}"},
            {"null_name", R"({"feature":"pdf2word","input":[],"outputDir":"","outputName":null})"},
            {"duplicate", R"({"feature":"a","feature":"b","input":[],"outputDir":"x"})"},
            {"nested", request(R"({"a":{"b":[1,true,null,"\u00e9\ud83d\ude00"]},"b":-0.0})")},
            {"wrong_type", R"({"req":{"feature":7,"input":"x","outputDir":[]}})"}};
}

Seeds cmap_seeds() {
    // The first three go through to_unicode_cmap: a bfchar with a surrogate-pair target, a bfrange
    // with array and name targets, and mixed one- and two-byte codespaces. The last two are raw
    // text, one with no codespace and a bfrange over the whole 32-bit code space, one with a
    // comment and names.
    return {
        {"bfchar", to_unicode_cmap("1 begincodespacerange <00> <FF> endcodespacerange\n"
                                   "2 beginbfchar <41> <0042> <42> <D83DDE00> endbfchar")},
        {"bfrange", to_unicode_cmap("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                    "2 beginbfrange <0001> <0010> <4E2D>\n"
                                    "<0020> <0022> [<0061> <00620063> /eacute] endbfrange")},
        {"mixed_lengths", to_unicode_cmap("2 begincodespacerange <00> <80> <8140> <FEFE> "
                                          "endcodespacerange\n"
                                          "1 beginbfchar <8140> (\\000a) endbfchar\n"
                                          "1 beginbfrange <20> <7E> <0020> endbfrange")},
        {"no_codespace",
         "beginbfchar <01> /A <0203> <FEFF0041> endbfchar "
         "beginbfrange <00000000> <FFFFFFFF> <0000> endbfrange"},
        {"names", "%comment\n/CMapName /X#41 def beginbfchar <05> /uni4E2D <06> /f_i endbfchar"}};
}

std::string font_pdf(const std::string& content, int (*add_font)(PdfBuilder&)) {
    // Builds a PDF with one page whose content stream is content and whose resource F1 refers to
    // the value add_font returns after adding its font to the same builder.
    PdfBuilder pdf;
    const int font = add_font(pdf);
    return build_content_pdf(pdf, {{content, {{"F1", font}}}});
}

Seeds pdf_seeds() {
    Seeds seeds;
    // Plain text pages; the next seed uses the same maker with inherit_from_pages_node and
    // split_content set.
    seeds.emplace_back("text", make_text_pdf({{{"Hello", "World (2)"}}, {}}));
    SimplePdfOptions inherited;
    inherited.inherit_from_pages_node = true;
    inherited.split_content = true;
    seeds.emplace_back("inherited", make_text_pdf({{{"a", "b"}}, {{"c"}}}, inherited));
    // The content uses TJ with a kerning number, T*, the quote and double-quote operators and TD,
    // so the reader must follow several text-positioning and text-showing operators.
    seeds.emplace_back(
        "operators",
        font_pdf(
            "BT /F1 12 Tf [(A) -250 (B)] TJ T* (C) ' 1 2 (D) \" 0 -14 TD (E) Tj ET",
            [](PdfBuilder& pdf) { return add_simple_font(pdf, "Helvetica", "/WinAnsiEncoding"); }));
    // A simple font whose encoding dictionary sets a base encoding and overrides codes with a
    // Differences array of glyph names.
    seeds.emplace_back("differences", font_pdf("BT /F1 9 Tf (ABC) Tj ET", [](PdfBuilder& pdf) {
                           return add_simple_font(pdf, "Custom",
                                                  "<< /BaseEncoding /MacRomanEncoding "
                                                  "/Differences [65 /Alpha /uni4E2D /g67] >>");
                       }));
    seeds.emplace_back("to_unicode", font_pdf("BT /F1 9 Tf <4142> Tj ET", [](PdfBuilder& pdf) {
                           return add_simple_font_with_to_unicode(
                               pdf, "Sub", "",
                               "1 begincodespacerange <00> <FF> endcodespacerange "
                               "1 beginbfrange <41> <42> <4E2D> endbfrange");
                       }));
    seeds.emplace_back("identity_h", font_pdf("BT /F1 9 Tf <00010002> Tj ET", [](PdfBuilder& pdf) {
                           return add_type0_font(pdf, "Identity-H",
                                                 "1 begincodespacerange <0000> <FFFF> "
                                                 "endcodespacerange 1 beginbfchar <0001> <6587> "
                                                 "endbfchar");
                       }));
    // Two-byte codes through the UniGB-UCS2-H CMap, where identity_h uses Identity-H with a
    // ToUnicode map.
    seeds.emplace_back("ucs2", font_pdf("BT /F1 9 Tf <4E2D6587> Tj ET", [](PdfBuilder& pdf) {
                           return add_type0_font(pdf, "UniGB-UCS2-H");
                       }));
    return seeds;
}

DxfPairs all_entities(const std::string& text) {
    // One of each entity the DXF helpers build, plus one from dxf_unsupported, with the given text
    // on the TEXT entity so callers can vary its encoding.
    DxfPairs entities = dxf_line(0, 0, 10, 5);
    entities += dxf_circle(3, 3, 1.5);
    entities += dxf_arc(0, 0, 2, 30, 300);
    entities += dxf_lwpolyline({{0, 0}, {1, 1}, {2, 0}});
    entities += dxf_polyline({{0, 0}, {4, 4}});
    entities += dxf_text(1, 2, 2.5, text);
    entities += dxf_unsupported();
    return entities;
}

Seeds dxf_ascii_seeds() {
    // The seeds vary the version string, code page, line ending and text bytes: a lone non-ASCII
    // byte, \U+ escapes that include a surrogate pair, UTF-8 with no code page, and two-byte
    // code-page text. The last adds a 999 comment before the file and bytes after its end.
    return {{"r2000", ascii_dxf(dxf_drawing(all_entities("caf\xe9")))},
            {"r12_crlf",
             ascii_dxf(dxf_drawing(all_entities("\\U+4E2D\\U+D83D\\U+DE00"), "AC1009", "ANSI_936"),
                       "\r\n")},
            {"r2007", ascii_dxf(dxf_drawing(dxf_text(0, 0, 1, "\xe4\xb8\xad"), "AC1021", ""))},
            {"gbk",
             ascii_dxf(dxf_drawing(dxf_text(0, 0, 1, "\xd6\xd0\xce\xc4"), "AC1015", "ANSI_936"))},
            {"comment_and_trash", "999\nwritten by a test\n" +
                                      ascii_dxf(dxf_drawing(dxf_line(1, 1, 2, 2))) +
                                      "trash after EOF"}};
}

// Binary seeds without the sentinel: the binary target puts it in front of every input.
std::string without_sentinel(const std::string& binary) {
    // Drops the first 22 bytes, the length of the sentinel the binary DXF target writes in front
    // of each input.
    return binary.substr(22);
}

Seeds dxf_binary_seeds() {
    // Both seeds use binary_dxf, the second with its flag false and an older version and code
    // page, matching the seed names for wide and narrow group codes.
    return {
        {"wide_codes", without_sentinel(binary_dxf(dxf_drawing(all_entities("text"))))},
        {"narrow_codes", without_sentinel(binary_dxf(
                             dxf_drawing(all_entities("\\U+00B0"), "AC1009", "DOS850"), false))}};
}

Seeds embedded_pdf_seeds() {
    const std::string pdf = make_text_pdf({{{"inside"}}});
    // The length is passed because the header holds NUL bytes, where the pointer-only constructor
    // would stop; the trailer below is built the same way.
    const std::string container_header("TTOD\x00\x00\x00\x00\x04\x00\x00\x00", 12);
    return {
        {"container", container_header + "padding " + pdf + std::string("\x00\x01 trailer", 10)},
        {"bare", pdf},
        {"two_ends", "%PDF-1.4 %%EOF" + std::string(70, 'x') + "%%EOF\n%%EOF"},
        {"no_end", container_header + "%PDF-1.7\n" + std::string(80, ' ')},
        {"too_short", "%PDF-1.0\n%%EOF"}};
}

DxfPairs square_hatch(const DxfPairs& pattern) {
    // One boundary path of four vertices, the 10 by 10 square, from fixed group pairs; the
    // caller's pattern groups go in before the closing 98 group.
    DxfPairs h{{0, "HATCH"}, {2, "ANSI31"}, {70, "0"}, {71, "0"},  {91, "1"},
               {92, "2"},    {72, "0"},     {73, "1"}, {93, "4"},  {10, "0"},
               {20, "0"},    {10, "10"},    {20, "0"}, {10, "10"}, {20, "10"},
               {10, "0"},    {20, "10"},    {97, "0"}, {75, "0"},  {76, "1"}};
    h += pattern;
    h += DxfPairs{{98, "0"}};
    return h;
}

Seeds faithful_dxf_seeds() {
    // The styled drawing sets a line-type scale, a dashed line type used both by a layer and by a
    // line through group 6, and a circle carrying a 420 colour group.
    DxfParts styled;
    styled.header = {{9, "$LTSCALE"}, {40, "2"}};
    styled.tables = dxf_ltype("DASHED", {10, -5, 0, -5});
    styled.tables += dxf_layer("RED", 1, 0, "DASHED", 50);
    styled.entities = with(dxf_line(0, 0, 100, 0), {{6, "DASHED"}});
    styled.entities += with(dxf_circle(50, 25, 10), {{420, "65280"}});
    styled.entities += dxf_lwpolyline({{0, 0}, {5, 5}, {10, 0}});

    DxfParts blocks;
    // PAIR inserts UNIT twice, once with extra insert arguments, and the drawing inserts PAIR and
    // UNIT again, so the scene builder walks blocks nested two deep.
    blocks.blocks = dxf_block("UNIT", dxf_line(1, 0, 2, 0) + dxf_arc(0, 0, 1, 0, 90), 1, 0);
    blocks.blocks += dxf_block("PAIR", dxf_insert("UNIT", 0, 0) + dxf_insert("UNIT", 0, 5, 2, 30));
    blocks.entities = dxf_insert("PAIR", 10, 10) + dxf_insert("UNIT", 0, 0, 1, 90);

    DxfParts hatches;
    // The first pattern has one line with two dash lengths; the second has one line with a 1e18
    // value among its numbers.
    hatches.entities = square_hatch({{78, "1"},
                                     {53, "45"},
                                     {43, "0"},
                                     {44, "0"},
                                     {45, "-1"},
                                     {46, "1"},
                                     {79, "2"},
                                     {49, "2"},
                                     {49, "-1"}});
    hatches.entities += square_hatch(
        {{78, "1"}, {53, "0"}, {43, "1e18"}, {44, "5"}, {45, "0"}, {46, "100"}, {79, "0"}});

    DxfParts text;
    // A TEXT entity with a %% control code and an MTEXT whose value mixes font, paragraph and
    // stacking codes.
    text.entities = dxf_text(0, 10, 5, "Plan %%c50");
    text.entities += DxfPairs{{0, "MTEXT"},
                              {10, "0"},
                              {20, "10"},
                              {40, "3"},
                              {41, "20"},
                              {71, "5"},
                              {1, "{\\fArial|b1;Ti\\Ptle}\\P\\S1^2; m"}};
    return {{"styled", dxf_file(styled)},
            {"blocks", dxf_file(blocks)},
            {"hatches", dxf_file(hatches)},
            {"text", dxf_file(text)}};
}

Seeds mtext_seeds() {
    // Raw MTEXT values rather than DXF files, since the mtext target takes its whole input as the
    // value.
    return {{"codes", "{\\fArial|b1;Ti\\Ptle}\\P\\C1;1\\S1^2; m%%d"},
            {"stacks", "\\S^2;\\Sx#y;\\Sa/b;"},
            {"escapes", "\\\\ \\{x\\} \\~y \\H2.5x;\\LBig\\l \\Q15;\\W0.8;z"}};
}

// Page models as the page-layout target reads them: two size words, a geometry byte, then
// items (0 text, 1 path, 2 image) with their fields.
std::string span_item(std::uint16_t x, std::uint16_t y, const std::string& text) {
    // Bytes in the order case 0 of page_model_from_bytes reads them: x 1720 becomes 1720 / 10 -
    // 100 = 72 pt, and a width byte of 4 per character becomes 2 pt per character.
    std::string item;
    item += '\0';
    item += static_cast<char>(x >> 8);
    item += static_cast<char>(x & 0xFF);
    item += static_cast<char>(y >> 8);
    item += static_cast<char>(y & 0xFF);
    item += static_cast<char>(4 * text.size());  // width
    item += static_cast<char>(48);               // height
    item += static_cast<char>(48);               // 12 pt
    item += static_cast<char>(0);                // flags
    item += std::string(3, '\0');                // black
    // The reader takes this length modulo 24, so a text must stay under 24 characters to be read
    // whole.
    item += static_cast<char>(text.size());
    return item + text;
}

std::string page_head() {
    return std::string("\x02\x53\x03\x4a\x00", 5);  // 595 x 842 with geometry
}

Seeds page_layout_seeds() {
    // Six rows of two spans; y from 1000 in steps of 150 reads as 0, 15 and so on up to 75 pt, and
    // the spans start at 72 and 160 pt.
    std::string lines = page_head();
    for (int row = 0; row < 6; ++row) {
        lines += span_item(1720, static_cast<std::uint16_t>(1000 + 150 * row), "Paragraph");
        lines += span_item(2600, static_cast<std::uint16_t>(1000 + 150 * row), "words here");
    }
    std::string table = page_head();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // A 3 by 3 grid of spans at x 50, 170 and 290 pt and y 100, 120 and 140 pt.
            table += span_item(static_cast<std::uint16_t>(1500 + 1200 * column),
                               static_cast<std::uint16_t>(2000 + 200 * row), "cell");
        }
        // A ruling under each row: a path of two points, stroked.
        table += std::string("\x01\x01\x00\x05\xdc\x08\x98\x01\x0f\x00\x08\x98\x09\x00", 14);
    }
    // empty is the header alone, a page with no items.
    return {{"lines", lines}, {"table", table}, {"empty", page_head()}};
}

Seeds batch_names_seeds() {
    // same_stems gives one stem in several folders, a stem already ending in _2 and an upper-case
    // extension. numbered starts with byte 3, setting both the numbering bit and the output-name
    // bit. no_stems gives paths with no usable stem.
    return {{"same_stems", std::string("\0") + "/a/x.pdf\n/b/x.pdf\n/c/x_2.pdf\n/d/x.PDF"},
            {"numbered", std::string("\3") + "/a/one.pdf\n/b/two.pdf"},
            {"no_stems", std::string("\0") + "/a/.pdf\n/b/\n/c/_2\n/d/.pdf"}};
}

Seeds font_subset_seeds() {
    // Latin letters with symbols, Chinese text with full-width punctuation, and characters beyond
    // the Basic Multilingual Plane up to U+10FFFF.
    return {{"latin", "Kestrova 1.5 mm \u00b1 0.1 \u2260 \u03a9"},
            {"chinese", "\u58a8\u8861 \u6587\u6863\u8f6c\u6362\uff0c\u7b2c 3 \u9875"},
            {"astral", "\U0001F600 \U00020000 \U0010FFFF x"}};
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument is taken; anything else prints the usage and exits with 2.
    if (argc != 2) {
        std::cerr << "usage: make_seeds OUTDIR\n";
        return 2;
    }
    const fs::path root = argv[1];
    // Each pair gives a folder name under OUTDIR and the seeds written into it.
    const std::vector<std::pair<std::string, Seeds>> targets = {
        {"page_ranges", page_range_seeds()},
        {"convert_request", request_seeds()},
        {"to_unicode_cmap", cmap_seeds()},
        {"object_text_reader", pdf_seeds()},
        {"dxf_ascii", dxf_ascii_seeds()},
        {"dxf_binary", dxf_binary_seeds()},
        {"embedded_pdf", embedded_pdf_seeds()},
        {"faithful_dxf", faithful_dxf_seeds()},
        {"mtext", mtext_seeds()},
        {"page_layout", page_layout_seeds()},
        {"batch_names", batch_names_seeds()},
        {"font_subset", font_subset_seeds()},
    };
    for (const auto& [target, seeds] : targets) {
        // create_directories also succeeds when the folder already exists, so runs can repeat into
        // one OUTDIR.
        fs::create_directories(root / target);
        for (const auto& [name, bytes] : seeds) write_file(root / target / name, bytes);
    }
    return 0;
}

/*
 * Drives parse_dxf, and read_dxf_file for files on disk, with drawings built by the fixtures, and
 * checks the DxfDrawing it returns. The tests cover entity kinds and fields in file order, the
 * same result across ASCII and binary encodings, and which groups and sections are skipped. They
 * also cover text decoding by version, code page and percent codes, and the DxfError text for
 * broken input. all_kinds and expect_all_kinds work as a pair: the first builds one of each kind
 * and the second checks the eight results by index, so a change to one needs the same change in
 * the other.
 */
#include "core/cad/dxf_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "cad/dxf_fixtures.hpp"
#include "core/cad/dxf_text.hpp"
#include "core/cad/dxf_text_writer.hpp"
#include "support/pdf_builder.hpp"

namespace kestrova {
namespace {

using namespace testing;

// Order matters here. dxf_unsupported adds two skipped entries (INSERT, then MTEXT) between the
// arc and the polylines, so anything added earlier shifts every index checked below.
DxfPairs all_kinds() {
    DxfPairs e = dxf_line(1, 2, 3, 4);
    e += dxf_circle(5, 6, 7);
    e += dxf_arc(8, 9, 10, 350, 10);
    e += dxf_unsupported();
    e += dxf_lwpolyline({{0, 0}, {1, 0}, {1, 1}});
    e += dxf_polyline({{2, 2}, {3, 3}});
    e += dxf_text(11, 12, 2.5, " Hi ");
    return e;
}

void expect_all_kinds(const DxfDrawing& drawing) {
    ASSERT_EQ(drawing.entities.size(), 8u);  // INSERT with its ATTRIB and SEQEND is one entity
    const auto& line = std::get<DxfLine>(drawing.entities[0]);
    EXPECT_EQ(line.start.x, 1);
    EXPECT_EQ(line.start.y, 2);
    EXPECT_EQ(line.end.x, 3);
    EXPECT_EQ(line.end.y, 4);
    const auto& circle = std::get<DxfCircle>(drawing.entities[1]);
    EXPECT_EQ(circle.centre.x, 5);
    EXPECT_EQ(circle.centre.y, 6);
    EXPECT_EQ(circle.radius, 7);
    // The arc runs from 350 to 10 degrees across zero, and both angles must come back exactly as
    // written.
    const auto& arc = std::get<DxfArc>(drawing.entities[2]);
    EXPECT_EQ(arc.radius, 10);
    EXPECT_EQ(arc.start_angle, 350);
    EXPECT_EQ(arc.end_angle, 10);
    EXPECT_EQ(std::get<DxfSkipped>(drawing.entities[3]).kind, "INSERT");
    EXPECT_EQ(std::get<DxfSkipped>(drawing.entities[4]).kind, "MTEXT");
    const auto& lw = std::get<DxfPolyline>(drawing.entities[5]);
    EXPECT_TRUE(lw.lightweight);
    ASSERT_EQ(lw.vertices.size(), 3u);
    EXPECT_EQ(lw.vertices[2].x, 1);
    EXPECT_EQ(lw.vertices[2].y, 1);
    const auto& poly = std::get<DxfPolyline>(drawing.entities[6]);
    EXPECT_FALSE(poly.lightweight);
    ASSERT_EQ(poly.vertices.size(), 2u);  // the POLYLINE's own point is not a vertex
    EXPECT_EQ(poly.vertices[1].x, 3);
    const auto& text = std::get<DxfText>(drawing.entities[7]);
    EXPECT_EQ(text.insert.x, 11);
    EXPECT_EQ(text.insert.y, 12);
    EXPECT_EQ(text.height, 2.5);
    EXPECT_EQ(text.value, " Hi ");  // spaces kept
}

TEST(DxfReader, ReadsEveryKindInFileOrder) {
    SCOPED_TRACE("ASCII, LF");
    expect_all_kinds(parse_dxf(ascii_dxf(dxf_drawing(all_kinds()))));
}

TEST(DxfReader, SameDrawingFromOtherEncodingsOfTheFile) {
    const DxfPairs pairs = dxf_drawing(all_kinds());
    {
        SCOPED_TRACE("ASCII, CRLF and a byte-order mark");
        expect_all_kinds(parse_dxf("\xEF\xBB\xBF" + ascii_dxf(pairs, "\r\n")));
    }
    {
        SCOPED_TRACE("ASCII, indented codes and padded values");
        std::string text;
        for (const auto& [code, value] : pairs) {
            // Only codes 10–99 (coordinates, sizes, counts and flags here) get spaces around the
            // value. String values stay unpadded because the TEXT value " Hi " keeps its spaces,
            // so padding it would change what expect_all_kinds sees.
            const bool numeric = code >= 10 && code <= 99;
            text +=
                "  " + std::to_string(code) + "\n" + (numeric ? " " + value + " " : value) + "\n";
        }
        expect_all_kinds(parse_dxf(text));
    }
    {
        SCOPED_TRACE("binary, two-byte codes");
        expect_all_kinds(parse_dxf(binary_dxf(pairs, true)));
    }
    {
        SCOPED_TRACE("binary, one-byte codes");
        // In one-byte mode the header's $ENDCAPS code 280 goes out behind the 0xFF escape, so the
        // reader's escaped-code path is run too.
        expect_all_kinds(parse_dxf(binary_dxf(pairs, false)));
    }
}

TEST(DxfReader, StopsAtEofAndIgnoresOtherSections) {
    // A 999 comment before the first section and a whole BLOCKS section, whose LINE has only a 10
    // group, come before the entities; neither may reach the drawing.
    DxfPairs pairs{{999, "comment"}, {0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "B"},
                   {0, "LINE"},      {10, "0"},      {0, "ENDBLK"}, {0, "ENDSEC"}};
    pairs += DxfPairs{{0, "SECTION"}, {2, "ENTITIES"}};
    pairs += dxf_circle(0, 0, 1);
    pairs += DxfPairs{{0, "ENDSEC"}, {0, "EOF"}};
    // Bytes after the EOF group, control characters included, must not be parsed.
    const DxfDrawing drawing = parse_dxf(ascii_dxf(pairs) + "trash\nafter the end\x01\x02");
    ASSERT_EQ(drawing.entities.size(), 1u);  // the LINE of the block is not a drawing entity
    EXPECT_TRUE(std::holds_alternative<DxfCircle>(drawing.entities[0]));
}

TEST(DxfReader, NumbersThatAreNotFiniteAreKept) {
    const DxfDrawing drawing =
        parse_dxf(ascii_dxf(dxf_drawing({{0, "LINE"}, {10, "nan"}, {20, "inf"}, {11, "+1.5"}})));
    const auto& line = std::get<DxfLine>(drawing.entities.at(0));
    EXPECT_TRUE(std::isnan(line.start.x));
    EXPECT_TRUE(std::isinf(line.start.y));
    EXPECT_EQ(line.end.x, 1.5);
}

TEST(DxfReader, DecodesTextByVersionAndCodePage) {
    struct Case {
        const char* name;
        std::string version;
        std::string code_page;
        std::string raw;
        std::string expected;
    };
    // In these cases, versions from AC1021 on are read as UTF-8 whatever the code page says, with
    // invalid bytes replaced by U+FFFD. Older ones go through $DWGCODEPAGE, matched in any case,
    // with an unknown name falling back to 1252. \U+XXXX escapes are decoded in both: surrogate
    // pairs are joined, a lone high surrogate is replaced, and malformed escapes and \P stay as
    // written.
    const Case cases[] = {
        {"R2007 is UTF-8", "AC1021", "ANSI_936", "\u4e2d\u6587 caf\u00e9",
         "\u4e2d\u6587 caf\u00e9"},
        {"R2007 invalid UTF-8", "AC1024", "ANSI_1252", "a\xff", "a\ufffd"},
        {"GBK", "AC1015", "ANSI_936", "\xd6\xd0\xce\xc4", "\u4e2d\u6587"},
        {"code page name in lower case", "AC1009", "ansi_936", "\xd6\xd0", "\u4e2d"},
        {"Western", "AC1015", "ANSI_1252", "caf\xe9 \x80", "caf\u00e9 \u20ac"},
        {"Cyrillic", "AC1015", "ANSI_1251", "\xc4\xe0", "\u0414\u0430"},
        {"DOS code page", "AC1009", "DOS850", "\x82", "\u00e9"},
        {"unknown code page falls back to 1252", "AC1009", "NOPE", "\xe9", "\u00e9"},
        {"escape in an old file", "AC1015", "ANSI_1252", "\\U+4E2D\\u+6587!", "\u4e2d\u6587!"},
        {"escape in a new file", "AC1027", "ANSI_1252", "x\\U+00B0", "x\u00b0"},
        {"surrogate pair", "AC1027", "", "\\U+D83D\\U+DE00", "\U0001F600"},
        {"lone surrogate", "AC1027", "", "\\U+D83Dx", "\ufffdx"},
        {"not an escape", "AC1027", "", "\\U+12G4 \\P", "\\U+12G4 \\P"},
        {"cut double-byte character", "AC1015", "ANSI_936", "A\xd6", "A\ufffd"},
    };
    for (const auto& c : cases) {
        const DxfDrawing drawing =
            parse_dxf(ascii_dxf(dxf_drawing(dxf_text(0, 0, 1, c.raw), c.version, c.code_page)));
        EXPECT_EQ(std::get<DxfText>(drawing.entities.at(0)).value, c.expected) << c.name;
    }

    // Without a header the file counts as an old one in the default code page.
    DxfPairs bare{{0, "SECTION"}, {2, "ENTITIES"}};
    bare += dxf_text(0, 0, 1, "\xe9");
    bare += DxfPairs{{0, "ENDSEC"}, {0, "EOF"}};
    EXPECT_EQ(std::get<DxfText>(parse_dxf(ascii_dxf(bare)).entities.at(0)).value, "\u00e9");
}

TEST(DxfReader, DecodesPercentCodesInText) {
    struct Case {
        std::string raw;
        std::string expected;
    };
    // %%% gives one percent sign, %%c, %%d and %%p become symbols, and the %%u and %%o toggles are
    // dropped. %%nnn takes three decimal digits as a character code, so %%065%%0669 is 65, then
    // 66, then a plain 9.
    const Case cases[] = {
        {"50%%% off", "50% off"},
        {"%%c20 %%C20", "\u230020 \u230020"},
        {"45%%d %%p0.1", "45\u00b0 \u00b10.1"},
        {"%%uunder%%u %%Oover", "under over"},
        {"%%065%%0669", "AB9"},
        {"%%x 5% 100%%", "%%x 5% 100%%"},  // unknown code and a trailing %% stay
    };
    for (const auto& c : cases) {
        const DxfDrawing drawing = parse_dxf(ascii_dxf(dxf_drawing(dxf_text(0, 0, 1, c.raw))));
        EXPECT_EQ(std::get<DxfText>(drawing.entities.at(0)).value, c.expected) << c.raw;
    }

    // Text our own PDF-to-DXF export wrote reads back as it was.
    const DxfTextDocument written = build_page_text_dxf({"50% off %%d"});
    const DxfDrawing drawing = parse_dxf(written.text);
    ASSERT_EQ(drawing.entities.size(), 2u);
    EXPECT_EQ(std::get<DxfText>(drawing.entities[1]).value, "50% off %%d");
}

// iconv_name maps ANSI_n to CPn unless another iconv name applies, as for 936, and accepts DOS
// names in lower case. It returns empty when the number is missing or not all digits.
TEST(DxfTextDecoder, CodePageNames) {
    EXPECT_EQ(DxfTextDecoder::iconv_name("ANSI_936"), "GBK");
    EXPECT_EQ(DxfTextDecoder::iconv_name("ANSI_1250"), "CP1250");
    EXPECT_EQ(DxfTextDecoder::iconv_name("dos437"), "CP437");
    EXPECT_EQ(DxfTextDecoder::iconv_name("ANSI_"), "");
    EXPECT_EQ(DxfTextDecoder::iconv_name("ANSI_12x"), "");
}

// Each case: a file and a part of the error text it must give.
TEST(DxfReader, RefusesBrokenFilesWithAReason) {
    // good is cut three ways below: before the LINE's 11 group (inside the entity), just before
    // the value LINE (so the text ends on group code 0), and before the final 0/EOF pair.
    const std::string good = ascii_dxf(dxf_drawing(dxf_line(0, 0, 1, 1)));
    // Removing 30 bytes drops EOF (6 bytes), ENDSEC (9) and the 31 group (10), then 5 bytes of the
    // 21 group, leaving its code and 3 of its 8 double bytes.
    const std::string good_binary = binary_dxf(dxf_drawing(dxf_line(0, 0, 1, 1)));
    DxfPairs huge_count = dxf_lwpolyline({{0, 0}, {1, 1}});
    // Index 2 of the LWPOLYLINE list is its code 90 count, which now declares far more vertices
    // than the two that follow.
    huge_count[2].second = "2147483647";
    DxfPairs negative_count = dxf_lwpolyline({{0, 0}});
    negative_count[2].second = "-5";
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"empty", "", "not a DXF file"},
        {"plain text", "hello world\nthis is not a drawing\n", "not a DXF file"},
        {"a PDF", make_text_pdf({{{"text"}}}), "not a DXF file"},
        {"starts with another section marker", "0\nLINE\n", "not a DXF file"},
        {"cut inside an entity", good.substr(0, good.find("11\n")), "unexpected end of file"},
        {"cut after a group code", good.substr(0, good.find("LINE") - 1), "unexpected end of file"},
        {"no EOF marker", good.substr(0, good.rfind("0\nEOF")), "unexpected end of file"},
        {"bad number", ascii_dxf(dxf_drawing({{0, "LINE"}, {10, "1,5"}})),
         "invalid number \"1,5\""},
        {"bad group code", "0\nSECTION\n2\nENTITIES\nxx\nLINE\n",
         "invalid group code \"xx\" at line 5"},
        {"vertex count too large", ascii_dxf(dxf_drawing(huge_count)),
         "declares 2147483647 vertices but has 2"},
        {"negative vertex count", ascii_dxf(dxf_drawing(negative_count)),
         "negative vertex count (-5)"},
        {"section inside a section", "0\nSECTION\n2\nBLOCKS\n0\nSECTION\n",
         "unexpected group 0 \"SECTION\""},
        {"section without a name", "0\nSECTION\n8\nx\n", "where a section name belongs"},
        {"stray group outside sections", "0\nSECTION\n2\nX\n0\nENDSEC\n9\n$A\n",
         "outside a section at line 7"},
        {"binary cut inside a number", good_binary.substr(0, good_binary.size() - 30),
         "unexpected end of file"},
        {"binary unknown group code",
         std::string(good_binary).replace(good_binary.find("LINE") - 2, 2, "\x39\x05", 2),
         "unknown group code 1337"},
        {"binary text without end",
         binary_dxf({{0, "SECTION"}, {2, "ENTITIES"}}) + std::string("\0\0LINE", 6),
         "unexpected end of file"},
    };
    // Each case must throw DxfError. A normal return is recorded as a failure, and any other
    // exception type leaves the loop and fails the test.
    for (const auto& c : cases) {
        try {
            parse_dxf(c.bytes);
            ADD_FAILURE() << c.name << ": parsed";
        } catch (const DxfError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
}

// For a missing path and for a directory, DxfError must hold only the system's message with no
// prefix, since EXPECT_STREQ needs an exact match.
TEST(DxfReader, FileErrorsCarryTheSystemText) {
    TempDir dir;
    const auto expect_message = [](const std::filesystem::path& path, const char* message) {
        try {
            read_dxf_file(path);
            ADD_FAILURE() << path << " was read";
        } catch (const DxfError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    };
    expect_message(dir / "missing.dxf", "No such file or directory");
    expect_message(dir.path(), "Is a directory");

    // A one-circle file checks that the same call succeeds on a readable file.
    write_file(dir / "ok.dxf", ascii_dxf(dxf_drawing(dxf_circle(0, 0, 1))));
    EXPECT_EQ(read_dxf_file(dir / "ok.dxf").entities.size(), 1u);
}

}  // namespace
}  // namespace kestrova

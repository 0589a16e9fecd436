/*
 * Tests the PDF writer from its smallest pieces up. pdf_number turns floats into plain decimals,
 * mm_to_pt converts millimetres to points in single precision, to_win_ansi maps UTF-8 to the font
 * encoding, and PdfLayer turns paths and text given in millimetres into content operators. A
 * PdfDocument owns the pages and their layers, hands out font resources shared by every page, and
 * saves a compressed file. The saved file is then read back with qpdf and the support helpers to
 * check its metadata, page boxes, optional-content layers, fonts and the bracket around the
 * drawing.
 */
#include "core/pdf/pdf_document.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "core/common/conversion_error.hpp"
#include "core/pdf/pdf_number.hpp"
#include "core/pdf/win_ansi.hpp"
#include "support/pdf_builder.hpp"
#include "support/pdf_content.hpp"
#include "support/process.hpp"

namespace kestrova {
namespace {

using testing::ContentOp;
using testing::TempDir;

// Non-finite values, used to check that geometry and text are refused rather than written.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Keeps only the content operators with the given name, in the order they appear.
std::vector<ContentOp> ops_named(const std::vector<ContentOp>& ops, std::string_view name) {
    std::vector<ContentOp> out;
    for (const auto& op : ops) {
        if (op.op == name) out.push_back(op);
    }
    return out;
}

TEST(PdfNumber, PlainDecimalWhateverTheValue) {
    struct Case {
        float value;
        const char* expected;
    };
    // Negative zero, NaN and both infinities all come out as "0". 1e-7 is written with seven
    // decimal places instead of an exponent.
    const Case cases[] = {
        {0.0f, "0"},
        {-0.0f, "0"},
        {1.0f, "1"},
        {-2.5f, "-2.5"},
        {56.69292f, "56.69292"},
        {595.2757f, "595.2757"},
        {1e-7f, "0.0000001"},
        {std::numeric_limits<float>::quiet_NaN(), "0"},
        {std::numeric_limits<float>::infinity(), "0"},
        {-std::numeric_limits<float>::infinity(), "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(pdf_number(c.value), c.expected) << c.value;

    // The largest float has no exponent either: PDF reals cannot carry one.
    const std::string big = pdf_number(std::numeric_limits<float>::max());
    // With no character outside the digits there is no sign, decimal point or exponent. The
    // largest float, about 3.4 times 10 to the 38, has 39 integer digits.
    EXPECT_EQ(big.find_first_not_of("0123456789"), std::string::npos) << big;
    EXPECT_EQ(big.size(), 39u);
}

TEST(PdfNumber, MillimetresToPointsInSinglePrecision) {
    // Exact equality holds because the product is formed in float with the same factor. For
    // example, 20 mm gives 56.69292.
    EXPECT_EQ(mm_to_pt(210), 210.0f * 2.834646f);
    EXPECT_EQ(pdf_number(mm_to_pt(20)), "56.69292");
    EXPECT_FALSE(std::isfinite(mm_to_pt(1e300)));  // beyond float: callers must not draw it
}

TEST(WinAnsi, KeepsWhatTheEncodingHasAndDropsTheRest) {
    struct Case {
        const char* utf8;
        std::string expected;
    };
    // The literals are split after \x80 and \x7f because a hex escape takes in every hex digit
    // that follows: "\x805" or "\x7fc" would be a single escape. The euro sign, em dash, curly
    // quotes and trade mark sign land at 0x80, 0x97, 0x93/0x94 and 0x99.
    const Case cases[] = {
        {"Hello, World!", "Hello, World!"},
        {"caf\u00e9 \u00bd", "caf\xe9 \xbd"},
        {"\u20ac5 \u2014 \u201cq\u201d \u2122",
         "\x80"
         "5 \x97 \x93q\x94 \x99"},
        {"\u0160\u017e\u0178", "\x8a\x9e\x9f"},
        {"\u4e2d\u6587A\u0394", "A"},  // CJK and Greek are not in the encoding
        {"a\tb\x7f"
         "c",
         "abc"},               // control codes and DEL have no glyph
        {"x\xff\xfey", "xy"},  // invalid UTF-8 is dropped, not guessed
        {"\u00a0\u00ff", "\xa0\xff"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_win_ansi(c.utf8), c.expected) << c.utf8;
}

TEST(PdfLayer, WritesCurvesLinesAndStrokeModes) {
    PdfDocument doc("t", 100, 100);
    PdfLayer& layer = doc.layer(0);
    // A true third field marks a control point. Two controls between on-curve points make one
    // cubic.
    const std::vector<PathPoint> square_with_curve{{0, 0},        {10, 0},  {12, 2, true},
                                                   {12, 8, true}, {10, 10}, {0, 10}};
    ASSERT_TRUE(layer.add_path(square_with_curve, true));
    const std::vector<PathPoint> line{{1, 2}, {3, 4}};
    ASSERT_TRUE(layer.add_path(line, false));
    // A lone control before the next on-curve point cannot make a cubic: a straight segment.
    const std::vector<PathPoint> stray{{5, 5, true}, {0, 0}, {1, 1, true}, {2, 2}, {3, 3, true}};
    ASSERT_TRUE(layer.add_path(stray, false));

    // Every coordinate is multiplied by 2.834646. So (10,0) becomes 28.34646 0, and the controls
    // (12,2) and (12,8) become 34.01575 5.669292 and 34.01575 22.677168. The closed path ends with
    // s, close and stroke, and the open ones end with S. In the stray path the leading and
    // trailing controls produce nothing, and the lone (1,1) is skipped, so (0,0) is joined to
    // (2,2), which is 5.669292 5.669292, by a line.
    EXPECT_EQ(layer.content(),
              "0 0 m\n28.34646 0 l\n34.01575 5.669292 34.01575 22.677168 28.34646 28.34646 c\n"
              "0 28.34646 l\ns\n"
              "2.834646 5.669292 m\n8.503938 11.338584 l\nS\n"
              "0 0 m\n5.669292 5.669292 l\nS\n");
}

TEST(PdfLayer, RefusesGeometryThatIsNotFinite) {
    PdfDocument doc("t", 100, 100);
    PdfLayer& layer = doc.layer(0);
    const PdfFont font = doc.add_font(StandardFont::Helvetica);
    const std::vector<std::vector<PathPoint>> bad_paths{
        {{0, 0}, {kNaN, 1}},
        {{0, 0}, {1, kInf}},
        {{0, 0}, {1e300, 1}},          // finite in mm, infinite once in single-precision points
        {{0, 0, true}, {1, 1, true}},  // no on-curve point at all
        {},
    };
    // Every bad path returns false: NaN, infinity, overflow in single-precision points, no
    // on-curve point, and an empty list.
    for (const auto& path : bad_paths) EXPECT_FALSE(layer.add_path(path, true));
    // The arguments are font, size, x, y and text; a non-finite size or position, or one that
    // overflows, refuses the text.
    EXPECT_FALSE(layer.add_text(font, kNaN, 1, 1, "x"));
    EXPECT_FALSE(layer.add_text(font, 10, kInf, 1, "x"));
    EXPECT_FALSE(layer.add_text(font, 1e300, 1, 1, "x"));
    // A refused path or text writes nothing at all, not even a partial move or text object.
    EXPECT_EQ(layer.content(), "");
}

TEST(PdfLayer, TextObjectInHex) {
    PdfDocument doc("t", 100, 100);
    const PdfFont courier = doc.add_font(StandardFont::Courier);
    const PdfFont helvetica = doc.add_font(StandardFont::Helvetica);
    // Font names go by first request: Courier becomes F1 and Helvetica F2, and asking for Courier
    // again returns F1 instead of a new resource.
    EXPECT_EQ(doc.add_font(StandardFont::Courier).resource_name(), courier.resource_name());
    EXPECT_NE(courier.resource_name(), helvetica.resource_name());
    ASSERT_TRUE(doc.layer(0).add_text(helvetica, 10, 20, 10, "A(b)\\ \u4e2d\u00e9"));
    EXPECT_EQ(doc.layer(0).content(),
              "BT\n/F2 10 Tf\n56.69292 28.34646 Td\n<412862295C20E9> Tj\nET\n");
}

TEST(PdfDocument, PageIndexOutOfRangeThrows) {
    PdfDocument doc("t", 10, 10);
    EXPECT_EQ(doc.page_count(), 1u);
    // A new document starts with exactly one page, index 0. Any index past the last page throws
    // out_of_range.
    EXPECT_THROW(doc.layer(1), std::out_of_range);
}

class SavedDocument : public ::testing::Test {
  protected:
    TempDir dir;
    std::string path = (dir / "out.pdf").string();

    void SetUp() override {
        // The CJK title checks that /Info keeps text that WinAnsi cannot hold. The first page is
        // 210 by 297 mm.
        PdfDocument doc("Kestrova \u58a8\u8861", 210, 297);
        // A fixed timestamp, so the Info dates can be compared as exact strings.
        doc.set_dates(std::chrono::sys_days{std::chrono::year{2024} / 3 / 9} +
                      std::chrono::hours{7} + std::chrono::minutes{5} + std::chrono::seconds{1});
        const PdfFont helvetica = doc.add_font(StandardFont::Helvetica);
        PdfLayer& first = doc.layer(0);
        const std::vector<PathPoint> line{{15, 15}, {195, 282}};
        first.add_path(line, false);
        first.add_text(helvetica, 10, 20, 267, "Hello caf\u00e9");
        // add_page returns the new page's index. Courier is added only after the second page
        // exists, yet the structure test expects both fonts on both pages.
        const std::size_t second = doc.add_page(297, 420);
        const PdfFont courier = doc.add_font(StandardFont::Courier);
        doc.layer(second).add_text(courier, 12, 20, 200, "Second page");
        EXPECT_EQ(&first, &doc.layer(0));  // adding pages keeps layer references valid
        doc.save(path);
    }
};

TEST_F(SavedDocument, PassesQpdfCheckAndReadsBack) {
    EXPECT_TRUE(testing::qpdf_check_ok(path));
    EXPECT_EQ(testing::pdf_page_count(path), 2);
    // pdftotext may be missing, so reading the text back is checked only when it is installed. The
    // qpdf check and the page count always run.
    if (testing::have_program("pdftotext")) {
        EXPECT_NE(testing::pdftotext(path, 1).find("Hello caf\u00e9"), std::string::npos);
        EXPECT_NE(testing::pdftotext(path, 2).find("Second page"), std::string::npos);
    }
}

TEST_F(SavedDocument, DocumentStructure) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    // The version is compared as a string, which orders correctly while the minor number has one
    // digit.
    EXPECT_GE(pdf.getPDFVersion(), "1.5");

    auto info = pdf.getTrailer().getKey("/Info");
    EXPECT_EQ(info.getKey("/Title").getUTF8Value(), "Kestrova \u58a8\u8861");
    // Both dates are PDF date strings ending in Z for UTC, with the same value for creation and
    // modification.
    EXPECT_EQ(info.getKey("/CreationDate").getUTF8Value(), "D:20240309070501Z");
    EXPECT_EQ(info.getKey("/ModDate").getUTF8Value(), "D:20240309070501Z");

    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    ASSERT_EQ(pages.size(), 2u);
    auto box = pages[1].getObjectHandle().getKey("/MediaBox").getArrayAsVector();
    ASSERT_EQ(box.size(), 4u);
    // MediaBox is in points: 297 mm is about 841.89 and 420 mm about 1190.55.
    EXPECT_NEAR(box[2].getNumericValue(), 297 * 2.834646, 1e-3);
    EXPECT_NEAR(box[3].getNumericValue(), 420 * 2.834646, 1e-3);

    // One layer per page, each named "Layer 1", listed in the catalog.
    auto ocgs = pdf.getRoot().getKey("/OCProperties").getKey("/OCGs").getArrayAsVector();
    ASSERT_EQ(ocgs.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(ocgs[i].getKey("/Name").getUTF8Value(), "Layer 1");
        auto resources = pages[i].getObjectHandle().getKey("/Resources");
        // Each page's /MC0 property must be the very object listed for that page in the catalog's
        // OCGs, in page order.
        EXPECT_EQ(resources.getKey("/Properties").getKey("/MC0").getObjGen(), ocgs[i].getObjGen());

        // Standard fonts, WinAnsi, nothing embedded; both fonts on every page.
        auto fonts = resources.getKey("/Font");
        for (const auto& [name, base] :
             {std::pair{"/F1", "/Helvetica"}, std::pair{"/F2", "/Courier"}}) {
            auto font = fonts.getKey(name);
            EXPECT_EQ(font.getKey("/Subtype").getName(), "/Type1");
            EXPECT_EQ(font.getKey("/BaseFont").getName(), base);
            EXPECT_EQ(font.getKey("/Encoding").getName(), "/WinAnsiEncoding");
            EXPECT_FALSE(font.hasKey("/FontDescriptor"));
        }

        auto contents = pages[i].getObjectHandle().getKey("/Contents");
        // Every page's content stream is Flate-compressed.
        EXPECT_EQ(contents.getDict().getKey("/Filter").unparse(), "/FlateDecode");
    }

    // All drawing sits inside the layer's marked-content bracket.
    const auto ops = testing::page_content_ops(path, 0);
    ASSERT_GE(ops.size(), 3u);
    EXPECT_EQ(ops.front().op, "BDC");
    EXPECT_EQ(ops.front().operands, (std::vector<std::string>{"/OC", "/MC0"}));
    EXPECT_EQ(ops.back().op, "EMC");
    const auto moves = ops_named(ops, "m");
    // The first page holds one path, so one m at 15 mm (about 42.52 pt), and one text object, so
    // one Td with y at 267 mm (about 756.85 pt).
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_NEAR(moves[0].number(0), 15 * 2.834646, 1e-3);
    const auto tds = ops_named(ops, "Td");
    ASSERT_EQ(tds.size(), 1u);
    EXPECT_NEAR(tds[0].number(1), 267 * 2.834646, 1e-3);
}

TEST(PdfDocumentSave, OsFailureCarriesTheSystemText) {
    TempDir dir;
    PdfDocument doc("t", 10, 10);
    try {
        // The missing folder is not created, so opening the file fails. The message must be the
        // operating system's own text for that failure.
        doc.save(dir / "missing" / "out.pdf");
        FAIL() << "save into a missing folder succeeded";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "No such file or directory");
    }
}

}  // namespace
}  // namespace kestrova

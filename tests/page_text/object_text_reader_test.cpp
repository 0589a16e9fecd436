/*
 * Tests read_page_texts_by_objects and its in-memory twin, which turn each page's content stream
 * operators into text and return only the non-blank pages. Each test builds a small PDF with
 * PdfBuilder and the fixture helpers, writes it into the fixture's TempDir, reads it back and
 * compares whole page strings. The table tests stream each row's what label into its failure, so
 * one run reports every failing row. Failures come back as ConversionError, whose messages are
 * checked either exactly or as a prefix.
 */
#include "core/page_text/object_text_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/common/conversion_error.hpp"
#include "support/pdf_builder.hpp"
#include "support/pdf_text_fixtures.hpp"

namespace kestrova {
namespace {

using testing::add_simple_font;
using testing::add_simple_font_with_to_unicode;
using testing::add_type0_font;
using testing::build_content_pdf;
using testing::ContentPage;
using testing::PdfBuilder;
using testing::TempDir;

class ObjectTextReader : public ::testing::Test {
  protected:
    // Calls with the default name all target dir_/in.pdf, so a test that writes several documents
    // reads each one before writing the next, as the loops below do.
    std::string write(const std::string& bytes, const std::string& name = "in.pdf") {
        const auto path = dir_ / name;
        testing::write_file(path, bytes);
        return path.string();
    }

    // The fallback's texts of a one-page file whose page has the given content, with F1 a
    // WinAnsi Helvetica, F2 a WinAnsi Times-Roman and F3 an Identity-H font without ToUnicode.
    PageText read_content(const std::string& content, bool check_page_tree = true) {
        PdfBuilder pdf;
        const int f1 = add_simple_font(pdf, "Helvetica", "/WinAnsiEncoding");
        const int f2 = add_simple_font(pdf, "Times-Roman", "/WinAnsiEncoding");
        const int f3 = add_type0_font(pdf, "Identity-H");
        const std::string path =
            write(build_content_pdf(pdf, {{content, {{"F1", f1}, {"F2", f2}, {"F3", f3}}}}));
        return read_page_texts_by_objects(path, check_page_tree);
    }

    std::string read_single(const std::string& content) {
        const PageText texts = read_content(content);
        EXPECT_EQ(texts.size(), 1u);
        // Each operator row is a single page with text. Returning an empty string on no pages lets
        // the caller's EXPECT_EQ still run and name the row instead of calling front() on an empty
        // vector.
        return texts.empty() ? std::string() : texts.front();
    }

    TempDir dir_;
};

// One row of the operator table: what labels the failure, content is the page's whole content
// stream, expected is that single page's text.
struct OperatorCase {
    const char* what;
    const char* content;
    const char* expected;
};

TEST_F(ObjectTextReader, CollectsTextByTheOperatorTable) {
    // An integer below -100 in a TJ array or among Tj operands gives a space, while -100 and reals
    // never do. Each TJ array ends with a space, so "[(A) -250 (B)] TJ" gives "A B ". T* and ' add
    // no line feed right after one, while ET and ' on an empty buffer still add one. Without a
    // final ET, as in the too-few-operands row, the text ends with no line feed. In the
    // undecodable row, F3 lacks ToUnicode, so its whole TJ adds nothing, gap and (x) included, and
    // the text goes on to "A B C\n".
    const std::vector<OperatorCase> cases = {
        {"TJ gap below -100", "BT /F1 12 Tf [(A) -250 (B)] TJ", "A B "},
        {"TJ gap of -101", "BT /F1 12 Tf [(A) -101 (B)] TJ", "A B "},
        {"-100 itself is no gap", "BT /F1 12 Tf [(A) -100 (B)] TJ", "AB "},
        {"reals never make a gap", "BT /F1 12 Tf [(A) -250.0 (B)] TJ", "AB "},
        {"positive kerning", "BT /F1 12 Tf [(A) 300 (B)] TJ", "AB "},
        {"integer operands of Tj count too", "BT /F1 12 Tf (A) -200 (B) Tj", "A B"},
        {"each array ends with a space", "BT /F1 12 Tf [(A)] [(B)] TJ", "A B "},
        {"BT/ET runs", "BT /F1 12 Tf (Hello) Tj ET BT /F1 12 Tf (World) Tj ET", "Hello\nWorld\n"},
        {"two T* give one line feed", "BT /F1 12 Tf (A) Tj T* T* (B) Tj ET", "A\nB\n"},
        {"font change joins runs", "BT /F1 12 Tf (Hel) Tj /F2 10 Tf (lo) Tj ET", "Hello\n"},
        {"ET on an empty buffer", "BT ET BT /F1 12 Tf (A) Tj ET", "\nA\n"},
        {"' on an empty buffer", "BT /F1 12 Tf (Hi) ' ET", "\nHi\n"},
        {"' after a line feed adds none", "BT /F1 12 Tf (A) Tj T* (B) ' ET", "A\nB\n"},
        {"' without a font is ignored", "BT (Lost) ' /F1 12 Tf (A) Tj ET", "A\n"},
        {"\" shows its third operand", "BT /F1 12 Tf (A) Tj 1 2 (B) \" ET", "A\nB\n"},
        {"\" with too few operands only breaks the line", "BT /F1 12 Tf (A) Tj 1 (B) \" (C) Tj",
         "A\nC"},
        {"text before any Tf is dropped", "BT (Early) Tj /F1 12 Tf (Late) Tj ET", "Late\n"},
        {"missing font name drops until the next valid Tf",
         "BT /F1 12 Tf (A) Tj /F9 12 Tf (Lost) Tj [(Lost)] TJ /F1 12 Tf (B) Tj ET", "AB\n"},
        {"Tf whose first operand is no name", "BT /F1 12 Tf (A) Tj 12 /F1 Tf (Lost) Tj ET", "A\n"},
        {"other operators have no effect",
         "q 1 0 0 1 5 5 cm BT /F1 12 Tf 10 20 Td 1 Tc 2 Tw (A) Tj 0 -14 TD (B) Tj ET Q", "AB\n"},
        {"undecodable string cuts its operator only",
         "BT /F1 12 Tf [(A) -300 (B)] TJ /F3 12 Tf [<0041> -300 (x)] TJ /F1 12 Tf (C) Tj ET",
         "A B C\n"},
        {"literal and hex strings are the same", "BT /F1 12 Tf <48692120> Tj (\\110i) Tj ET",
         "Hi! Hi\n"},
    };
    for (const OperatorCase& c : cases) {
        EXPECT_EQ(read_single(c.content), c.expected) << c.what;
    }
}

TEST_F(ObjectTextReader, UndecodableStringKeepsWhatWasAlreadyAppended) {
    PdfBuilder pdf;
    const int gb = add_type0_font(pdf, "UniGB-UCS2-H");
    // The odd-length string cannot be UTF-16: the rest of that TJ goes, the next Tj stays.
    const std::string content = "BT /G 12 Tf [<4F60> -300 <41> <597D>] TJ <597D> Tj ET";
    // Expected: the first character, the gap's space, then the separate Tj's character and ET's
    // line feed; the failed TJ adds no closing space of its own.
    const auto texts =
        read_page_texts_by_objects(write(build_content_pdf(pdf, {{content, {{"G", gb}}}})), true);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "\u4F60 \u597D\n");
}

// One row: font adds the font under test to the given builder and returns its object number, which
// the content names X; shown is the operand written before Tj, expected what it decodes to,
// possibly nothing.
struct FontCase {
    const char* what;
    std::function<int(PdfBuilder&)> font;
    const char* shown;  // operand(s) of Tj
    const char* expected;
};

TEST_F(ObjectTextReader, DecodesFontEncodings) {
    // ToUnicode CMap for the Identity-H row. Codes 0001-0003 map in sequence from the range start,
    // giving abc. Codes 0010 and 0011 take their targets from the array, two characters and then a
    // surrogate pair, and 0020 is a single mapping. 00FF lies in the code space but has no
    // mapping, so it adds nothing.
    const std::string identity_map =
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        "2 beginbfrange <0001> <0003> <0061> <0010> <0011> [<00660069> <D83DDE00>] endbfrange\n"
        "1 beginbfchar <0020> <4E2D> endbfchar";
    // Rows expecting "" cannot decode the operand at all, so it is dropped whole, as with a Type 3
    // font without encoding, an unsupported encoding name, a lone surrogate or an unknown CMap.
    // Where only some codes are known, the others are skipped: the Type 3 Differences list only 65
    // and 66, so "(ABC)" gives "AB".
    const std::vector<FontCase> cases = {
        {"WinAnsiEncoding",
         [](PdfBuilder& p) { return add_simple_font(p, "Helvetica", "/WinAnsiEncoding"); },
         "<80939441A0AD>", "\u20AC\u201C\u201DA -"},
        {"MacRomanEncoding",
         [](PdfBuilder& p) { return add_simple_font(p, "Helvetica", "/MacRomanEncoding"); },
         "<8E8AD2D3>", "\u00E9\u00E4\u201C\u201D"},
        {"StandardEncoding by default",
         [](PdfBuilder& p) { return add_simple_font(p, "Helvetica"); }, "<2760AEAF>",
         "\u2019\u2018\uFB01\uFB02"},
        {"Differences over a base encoding",
         [](PdfBuilder& p) {
             return add_simple_font(
                 p, "Helvetica",
                 "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences "
                 "[65 /Alpha /uni4E2D 67 /f_i /u1F600 /g123] >>");
         },
         "<414243444546>", "\u0391\u4E2Dfi\U0001F600F"},
        {"Differences over the implicit StandardEncoding",
         [](PdfBuilder& p) {
             return add_simple_font(p, "Times-Roman", "<< /Differences [66 /beta] >>");
         },
         "<414227>", "A\u03B2\u2019"},
        {"Differences with an unknown base keep only their own entries",
         [](PdfBuilder& p) {
             return add_simple_font(p, "Helvetica",
                                    "<< /BaseEncoding /MacExpertEncoding /Differences [66 /B] >>");
         },
         "(ABC)", "B"},
        {"Symbol built-in encoding", [](PdfBuilder& p) { return add_simple_font(p, "Symbol"); },
         "(abDp)", "\u03B1\u03B2\u2206\u03C0"},
        {"ZapfDingbats built-in encoding and names",
         [](PdfBuilder& p) {
             return add_simple_font(p, "ZapfDingbats", "<< /Differences [65 /a19] >>");
         },
         "(34A)", "\u2713\u2714\u2713"},
        {"Type 3 font by its Differences",
         [](PdfBuilder& p) {
             return add_simple_font(p, "T3", "<< /Type /Encoding /Differences [65 /A /B] >>",
                                    "Type3");
         },
         "(ABC)", "AB"},
        {"Type 3 font without encoding",
         [](PdfBuilder& p) { return add_simple_font(p, "T3", "", "Type3"); }, "(ABC)", ""},
        {"unsupported encoding name",
         [](PdfBuilder& p) { return add_simple_font(p, "Helvetica", "/MacExpertEncoding"); },
         "(ABC)", ""},
        {"ToUnicode over the encoding, encoding for what it lacks",
         [](PdfBuilder& p) {
             return add_simple_font_with_to_unicode(
                 p, "Helvetica", "/WinAnsiEncoding",
                 "1 begincodespacerange <00> <FF> endcodespacerange\n"
                 "1 beginbfchar <41> <0042> endbfchar");
         },
         "(AC\\200)", "BC\u20AC"},
        {"Identity-H with ToUnicode",
         [&](PdfBuilder& p) { return add_type0_font(p, "Identity-H", identity_map); },
         "<00010002000300100011002000FF>", "abcfi\U0001F600\u4E2D"},
        {"Identity-H without ToUnicode",
         [](PdfBuilder& p) { return add_type0_font(p, "Identity-H"); }, "<00410042>", ""},
        {"UniGB-UCS2-H", [](PdfBuilder& p) { return add_type0_font(p, "UniGB-UCS2-H"); },
         "<4E2D65870041>", "\u4E2D\u6587A"},
        {"UniGB-UTF16-H with a surrogate pair",
         [](PdfBuilder& p) { return add_type0_font(p, "UniGB-UTF16-H"); }, "<D840DC004E2D>",
         "\U00020000\u4E2D"},
        {"UniGB-UCS2-H with a lone surrogate",
         [](PdfBuilder& p) { return add_type0_font(p, "UniGB-UCS2-H"); }, "<D8404E2D>", ""},
        {"unknown CMap name", [](PdfBuilder& p) { return add_type0_font(p, "GBK-EUC-H"); },
         "<B0A1>", ""},
    };
    for (const FontCase& c : cases) {
        PdfBuilder pdf;
        const int marker = add_simple_font(pdf, "Helvetica", "/WinAnsiEncoding");
        const int font = c.font(pdf);
        // The marker font shows < before and > after the tested operand, so even an empty
        // expectation proves the reader switched back and kept the text around it; with no ET the
        // page ends without a line feed.
        const std::string content =
            std::string("BT /M 12 Tf (<) Tj /X 12 Tf ") + c.shown + " Tj /M 12 Tf (>) Tj";
        const auto texts = read_page_texts_by_objects(
            write(build_content_pdf(pdf, {{content, {{"M", marker}, {"X", font}}}})), true);
        // ASSERT stops the whole test at the first row that does not yield one page, since
        // texts[0] is read next.
        ASSERT_EQ(texts.size(), 1u) << c.what;
        EXPECT_EQ(texts[0], std::string("<") + c.expected + ">") << c.what;
    }
}

TEST_F(ObjectTextReader, KeepsNonBlankPagesInOrder) {
    PdfBuilder pdf;
    const int font = add_simple_font(pdf, "Helvetica", "/WinAnsiEncoding");
    // Page 2 is only spaces and a line feed, so it counts as blank. On page 3 a Tf without
    // operands loses the page's text, the Tj before it included. Page 4 claims FlateDecode over
    // uncompressed bytes and yields nothing. Page 6 keeps its outer spaces, so the blank check
    // does not trim what it keeps.
    const std::vector<ContentPage> pages = {
        {"BT /F1 12 Tf (One) Tj ET", {{"F1", font}}},
        {"BT /F1 12 Tf (  ) Tj T* ( ) Tj ET", {{"F1", font}}},  // white space only
        {"BT /F1 12 Tf (Lost) Tj Tf ET", {{"F1", font}}},       // Tf without operand
        {"BT /F1 12 Tf (Not inflated) Tj ET", {{"F1", font}}, "/Filter /FlateDecode"},
        {"", {}},
        {"BT /F1 12 Tf ( Three ) Tj ET", {{"F1", font}}},
    };
    const auto texts = read_page_texts_by_objects(write(build_content_pdf(pdf, pages)), true);
    EXPECT_EQ(texts, (PageText{"One\n", " Three \n"}));
}

// Resources inherited from the Pages node are found, and content split over several streams reads
// as one, keeping page one's two lines in order.
TEST_F(ObjectTextReader, ReadsInheritedResourcesAndJoinedContentStreams) {
    testing::SimplePdfOptions options;
    options.inherit_from_pages_node = true;
    options.split_content = true;
    const std::string path =
        write(testing::make_text_pdf({{{"First line", "Second line"}}, {{"Other page"}}}, options));
    EXPECT_EQ(read_page_texts_by_objects(path, true),
              (PageText{"First line\nSecond line\n", "Other page\n"}));
}

// The empty second page is dropped by both readers, so each yields a single page.
TEST_F(ObjectTextReader, ReadsAPdfHeldInMemoryLikeAFile) {
    const std::string bytes = testing::make_text_pdf({{{"In memory"}}, {}});
    EXPECT_EQ(read_page_texts_by_objects_in_memory(bytes, true), PageText{"In memory\n"});
    EXPECT_EQ(read_page_texts_by_objects(write(bytes), true), PageText{"In memory\n"});
    EXPECT_THROW(read_page_texts_by_objects_in_memory("not a PDF", true), ConversionError);
}

TEST_F(ObjectTextReader, ReportsFailuresWithTheirMessages) {
    PdfBuilder empty_tree;
    // The catalog's object number is reserved first and filled in once the Pages node's number is
    // known.
    const int catalog = empty_tree.reserve();
    const int pages = empty_tree.add("<< /Type /Pages /Kids [] /Count 0 >>");
    empty_tree.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
    const std::string empty = write(empty_tree.build(catalog), "empty.pdf");

    PdfBuilder blank_pdf;
    const int font = add_simple_font(blank_pdf, "Helvetica", "/WinAnsiEncoding");
    const std::string blank =
        write(build_content_pdf(blank_pdf, {{"BT /F1 12 Tf ( ) Tj ET", {{"F1", font}}}, {"", {}}}),
              "blank.pdf");
    const std::string garbage = write("this is not a PDF at all", "garbage.pdf");

    struct Case {
        std::string path;
        bool check_page_tree;
        std::string message_start;
    };
    // With check_page_tree set, a zero-page tree gets its own message; without it the same file
    // falls through to the all-empty message. A missing file fails parsing just like garbage
    // bytes.
    const std::vector<Case> cases = {
        {empty, true, "PDF has no pages"},
        {empty, false, "all pages returned empty text"},
        {blank, true, "all pages returned empty text"},
        {garbage, true, "failed to parse PDF: "},
        {(dir_ / "missing.pdf").string(), false, "failed to parse PDF: "},
    };
    for (const Case& c : cases) {
        try {
            read_page_texts_by_objects(c.path, c.check_page_tree);
            ADD_FAILURE() << c.path << " gave text";
        } catch (const ConversionError& error) {
            const std::string message = error.what();
            EXPECT_TRUE(message.starts_with(c.message_start)) << message;
            // A message_start ending in a space is a prefix followed by a detail; any other must
            // be the whole message.
            if (!c.message_start.ends_with(' ')) {
                EXPECT_EQ(message, c.message_start);
            }
        }
    }
}

}  // namespace
}  // namespace kestrova

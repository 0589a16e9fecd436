/*
 * Tests how extract_page_texts_with turns a PDF into one text per non-blank page for each
 * extraction profile. The primary extractor can be swapped for a lambda, which simulates its
 * failures. run captures standard error around each call and splits it into lines, so the single
 * fallback diagnostic, or its absence, can be checked. The fixture writes generated PDFs into a
 * temporary folder. Also covered: Unicode blank trimming, the error each profile gives, encrypted,
 * damaged and oversized files, and primary_page_blank_flags.
 */
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/common/conversion_error.hpp"
#include "core/page_text/extraction_pipeline.hpp"
#include "core/page_text/page_text.hpp"
#include "core/page_text/primary_extractor.hpp"
#include "support/pdf_builder.hpp"
#include "support/pdf_text_fixtures.hpp"
#include "support/process.hpp"

namespace kestrova {
namespace {

using testing::add_simple_font;
using testing::build_content_pdf;
using testing::PdfBuilder;
using testing::TempDir;
using testing::TextPage;

// Splits on '\n'. A trailing newline adds no empty last line and empty input gives no lines, while
// "a\n\nb" gives "a", "" and "b".
std::vector<std::string> stderr_lines(const std::string& captured) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < captured.size()) {
        std::size_t end = captured.find('\n', start);
        if (end == std::string::npos) end = captured.size();
        lines.push_back(captured.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The outcome of one call: the texts or the error, and what reached standard error.
struct Outcome {
    PageText texts;
    std::string error;
    std::vector<std::string> diagnostics;
};

// Only ConversionError is caught and stored; any other exception leaves run with standard error
// still being captured.
Outcome run(const std::string& path, const ExtractionProfile& profile,
            PrimaryExtractor primary = run_primary_extractor) {
    Outcome outcome;
    ::testing::internal::CaptureStderr();
    try {
        outcome.texts = extract_page_texts_with(path, profile, primary);
    } catch (const ConversionError& error) {
        outcome.error = error.what();
    }
    outcome.diagnostics = stderr_lines(::testing::internal::GetCapturedStderr());
    return outcome;
}

class ExtractPageTexts : public ::testing::Test {
  protected:
    // Writes the bytes under the fixture's folder and returns the path; a later write with the
    // same name replaces the file.
    std::string write(const std::string& bytes, const std::string& name = "in.pdf") {
        const auto path = dir_ / name;
        testing::write_file(path, bytes);
        return path.string();
    }

    // One page per entry, each with the given content and F1 a WinAnsi Helvetica.
    std::string content_pdf(const std::vector<std::string>& contents,
                            const std::string& name = "in.pdf") {
        PdfBuilder pdf;
        const int font = add_simple_font(pdf, "Helvetica", "/WinAnsiEncoding");
        std::vector<testing::ContentPage> pages;
        for (const std::string& content : contents) pages.push_back({content, {{"F1", font}}});
        return write(build_content_pdf(pdf, pages), name);
    }

    // Three pages with an empty middle page, which tells whether blank pages are dropped.
    std::string text_pdf() {
        return write(testing::make_text_pdf({{{"Page one"}}, {}, {{"Page three", "More"}}}),
                     "text.pdf");
    }

    TempDir dir_;
};

// The primary extractor's texts carry no page terminator and no trailing newline, unlike the
// fallback's in later tests. The empty second page is dropped, leaving two entries.
TEST_F(ExtractPageTexts, PrimaryDropsBlankPagesAndThePageTerminator) {
    const Outcome outcome = run(text_pdf(), kWordProfile);
    ASSERT_EQ(outcome.error, "");
    ASSERT_EQ(outcome.texts.size(), 2u);
    EXPECT_EQ(outcome.texts[0], "Page one");
    EXPECT_EQ(outcome.texts[1], "Page three\nMore");
    EXPECT_TRUE(outcome.diagnostics.empty());
}

// The Excel profile lays text out by position, so words at x 72 and x 300 on one line stay
// separated by at least three spaces.
TEST_F(ExtractPageTexts, PhysicalLayoutKeepsColumnsApart) {
    const Outcome outcome = run(content_pdf({"BT /F1 12 Tf 72 700 Td (Name) Tj ET "
                                             "BT /F1 12 Tf 300 700 Td (Qty) Tj ET "
                                             "BT /F1 12 Tf 72 680 Td (Bolt) Tj ET "
                                             "BT /F1 12 Tf 300 680 Td (12) Tj ET"}),
                                kExcelProfile);
    ASSERT_EQ(outcome.texts.size(), 1u) << outcome.error;
    EXPECT_TRUE(std::regex_search(outcome.texts[0], std::regex("Name {3,}Qty\n")))
        << outcome.texts[0];
    EXPECT_TRUE(std::regex_search(outcome.texts[0], std::regex("Bolt {3,}12"))) << outcome.texts[0];
}

// The primary extractor ran without failing and found only blank pages, so the fallback is not
// tried and nothing reaches standard error. The message differs by profile: Word and PPT share one
// wording, CAD and retypeset another.
TEST_F(ExtractPageTexts, AllBlankPrimaryResultDoesNotFallBack) {
    // Text placed off the page: the primary extractor sees nothing, the fallback would read it.
    const std::string path = content_pdf({"BT /F1 12 Tf 2000 2000 Td (Hidden) Tj ET", ""});
    struct Case {
        const ExtractionProfile& profile;
        const char* message;
    };
    for (const Case& c : {Case{kWordProfile, "no extractable text content in PDF"},
                          Case{kPptProfile, "no extractable text content in PDF"},
                          Case{kCadProfile, "no extractable text in PDF"},
                          Case{kRetypesetProfile, "no extractable text in PDF"}}) {
        const Outcome outcome = run(path, c.profile);
        EXPECT_EQ(outcome.error, c.message);
        EXPECT_TRUE(outcome.diagnostics.empty());
    }
}

// A PrimaryResult with a non-empty error string is a failure, and its texts ("ignored") are not
// used. Throwing anything, even an int, counts as a panic. The fallback then supplies each page
// with a trailing newline, and the prefix "[pdf_to_excel]" comes from the profile.
TEST_F(ExtractPageTexts, PrimaryFailuresFallBackWithOneDiagnosticLine) {
    const std::string path = text_pdf();
    struct Case {
        const char* what;
        PrimaryExtractor primary;
        std::string diagnostic;
    };
    const std::vector<Case> cases = {
        {"error",
         [](const std::string&) {
             return PrimaryResult{{"ignored"}, "boom"};
         },
         "[pdf_to_excel] primary text extractor failed: boom; falling back to the object-level "
         "reader"},
        {"exception",
         [](const std::string&) -> PrimaryResult { throw std::runtime_error("bad page"); },
         "[pdf_to_excel] primary text extractor panicked; falling back to the object-level "
         "reader"},
        {"anything thrown", [](const std::string&) -> PrimaryResult { throw 42; },
         "[pdf_to_excel] primary text extractor panicked; falling back to the object-level "
         "reader"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(path, kExcelProfile, c.primary);
        EXPECT_EQ(outcome.texts, (PageText{"Page one\n", "Page three\nMore\n"})) << c.what;
        EXPECT_EQ(outcome.diagnostics, std::vector<std::string>{c.diagnostic}) << c.what;
    }
}

TEST_F(ExtractPageTexts, BlankTrimmingIsUnicodeAndEntriesStayUntrimmed) {
    const PrimaryExtractor primary = [](const std::string&) {
        return PrimaryResult{{"  \n  ", "\n Hello \n", "\u3000\u00A0\t", "\u2003x"}, {}};
    };
    const Outcome outcome = run(text_pdf(), kWordProfile, primary);
    EXPECT_EQ(outcome.texts, (PageText{"\n Hello \n", "\u2003x"}));
    const Outcome blank = run(text_pdf(), kCadProfile, [](const std::string&) {
        return PrimaryResult{{"", " \n ", "\u2028"}, {}};
    });
    EXPECT_EQ(blank.error, "no extractable text in PDF");
}

// After a failed primary, a file with no pages gives "PDF has no pages" under Word, Excel and PPT,
// but "all pages returned empty text" under CAD and retypeset.
TEST_F(ExtractPageTexts, EmptyPageTreeAfterAFailedPrimaryDependsOnTheProfile) {
    PdfBuilder pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
    const std::string path = write(pdf.build(catalog));
    const PrimaryExtractor failing = [](const std::string&) {
        return PrimaryResult{{}, "no document"};
    };
    EXPECT_EQ(run(path, kWordProfile, failing).error, "PDF has no pages");
    EXPECT_EQ(run(path, kExcelProfile, failing).error, "PDF has no pages");
    EXPECT_EQ(run(path, kPptProfile, failing).error, "PDF has no pages");
    EXPECT_EQ(run(path, kCadProfile, failing).error, "all pages returned empty text");
    EXPECT_EQ(run(path, kRetypesetProfile, failing).error, "all pages returned empty text");

    // The real primary extractor opens such a file and finds no page: blank, no fallback.
    const Outcome word = run(path, kWordProfile);
    EXPECT_EQ(word.error, "no extractable text content in PDF");
    EXPECT_TRUE(word.diagnostics.empty());
    EXPECT_EQ(run(path, kCadProfile).error, "no extractable text in PDF");
}

TEST_F(ExtractPageTexts, UnreadableFilesGiveTheFallbackErrorAndOneLine) {
    const std::string plain = text_pdf();
    const std::string locked = (dir_ / "locked.pdf").string();
    // A user password, text that is not a PDF, and an empty file all defeat both readers. The
    // error is the fallback's "failed to parse PDF: ", after one primary diagnostic.
    testing::encrypt_pdf(plain, locked, "user-secret", "owner-secret");
    const std::string garbage = write("%PDF-1.7\nnothing of a document follows\n", "garbage.pdf");
    const std::string empty = write("", "empty.pdf");

    for (const std::string& path : {locked, garbage, empty}) {
        const Outcome outcome = run(path, kPptProfile);
        EXPECT_TRUE(outcome.error.starts_with("failed to parse PDF: "))
            << path << ": " << outcome.error;
        ASSERT_EQ(outcome.diagnostics.size(), 1u) << path;
        EXPECT_TRUE(
            outcome.diagnostics[0].starts_with("[pdf_to_ppt] primary text extractor failed: "))
            << outcome.diagnostics[0];
    }
    // For the locked file, both the final error and the diagnostic mention the password.
    EXPECT_NE(run(locked, kPptProfile).error.find("password"), std::string::npos);
    EXPECT_NE(run(locked, kPptProfile).diagnostics[0].find("password"), std::string::npos);
}

TEST_F(ExtractPageTexts, OwnerPasswordOnlyFilesAreRead) {
    const std::string plain = text_pdf();
    const std::string restricted = (dir_ / "restricted.pdf").string();
    // An empty user password with only an owner password leaves the file readable without any
    // password, so the primary extractor reads it normally.
    testing::encrypt_pdf(plain, restricted, "", "owner-secret");
    const Outcome outcome = run(restricted, kWordProfile);
    EXPECT_EQ(outcome.texts, (PageText{"Page one", "Page three\nMore"}));
    EXPECT_TRUE(outcome.diagnostics.empty());
}

TEST_F(ExtractPageTexts, DamagedButRecoverableFilesStayQuiet) {
    // Cross-reference offsets that miss their objects and stray tokens in the content make the
    // reader rebuild and complain, which would otherwise land on standard error.
    std::string bytes = content_pdf({"BT /F1 12 Tf 72 700 Td (Recovered text) Tj ET ] } >> obj"});
    // content_pdf returns the path, so the file's bytes are read back before being edited.
    bytes = testing::read_file(bytes);
    // Each in-use cross-reference entry is a ten-digit offset followed by " 00000 n ". Three is
    // added and the new digits are written over the end of the field. For example, "0000000015"
    // becomes "0000000018", pointing three bytes past the object.
    for (std::size_t at = bytes.find(" 00000 n "); at != std::string::npos;
         at = bytes.find(" 00000 n ", at + 1)) {
        const std::size_t offset = std::stoul(bytes.substr(at - 10, 10));
        const std::string shifted = std::to_string(offset + 3);
        bytes.replace(at - shifted.size(), shifted.size(), shifted);
    }
    const Outcome outcome = run(write(bytes, "damaged.pdf"), kWordProfile);
    EXPECT_EQ(outcome.texts, PageText{"Recovered text"});
    EXPECT_TRUE(outcome.diagnostics.empty()) << outcome.diagnostics.front();
}

// The primary extractor should give up on a form tree too large to walk. The file then goes to the
// fallback with one diagnostic, and primary_page_blank_flags throws.
TEST_F(ExtractPageTexts, FormFieldTreesTooLargeToWalkGoToTheFallback) {
    // Each level lists the next one twice: 2^levels nodes for the primary extractor to walk.
    const auto form_pdf = [&](int levels, const std::string& name) {
        PdfBuilder pdf;
        const int font = add_simple_font(pdf, "Helvetica", "/WinAnsiEncoding");
        int below = pdf.add("<< /T (leaf) /FT /Tx >>");
        for (int level = 0; level < levels; ++level) {
            const std::string kid = std::to_string(below) + " 0 R";
            // Both entries point at the same object, so each level doubles the paths: 3 levels
            // give 8, and 60 give 2^60.
            below = pdf.add("<< /Kids [" + kid + " " + kid + "] >>");
        }
        const int form = pdf.add("<< /Fields [" + std::to_string(below) + " 0 R] >>");
        std::string bytes =
            build_content_pdf(pdf, {{"BT /F1 12 Tf 72 700 Td (Form page) Tj ET", {{"F1", font}}}});
        // /AcroForm is spliced into the catalog written by build_content_pdf, which holds no form
        // of its own.
        const std::string catalog = "<< /Type /Catalog /Pages ";
        bytes.replace(bytes.find(catalog), catalog.size(),
                      "<< /Type /Catalog /AcroForm " + std::to_string(form) + " 0 R /Pages ");
        return write(bytes, name);
    };

    const Outcome small = run(form_pdf(3, "small.pdf"), kWordProfile);
    EXPECT_EQ(small.texts, PageText{"Form page"});
    EXPECT_TRUE(small.diagnostics.empty());

    const std::string huge = form_pdf(60, "huge.pdf");
    const Outcome outcome = run(huge, kWordProfile);
    EXPECT_EQ(outcome.texts, PageText{"Form page\n"});
    ASSERT_EQ(outcome.diagnostics.size(), 1u);
    EXPECT_NE(outcome.diagnostics[0].find("form field tree"), std::string::npos);
    EXPECT_THROW(primary_page_blank_flags(huge), ConversionError);
}

// The public entry point uses the real primary extractor and must write nothing to standard error
// on a normal file.
TEST_F(ExtractPageTexts, PublicEntryPointUsesThePrimaryExtractor) {
    ::testing::internal::CaptureStderr();
    const PageText texts = extract_page_texts(text_pdf(), kRetypesetProfile);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(texts, (PageText{"Page one", "Page three\nMore"}));
}

// The third page's text lies off the page. The fourth holds only octal byte 240, which
// WinAnsiEncoding maps to a no-break space, so it also counts as blank.
TEST_F(ExtractPageTexts, PrimaryBlankFlagsPerPage) {
    const std::string path = content_pdf(
        {"BT /F1 12 Tf 72 700 Td (One) Tj ET", "", "BT /F1 12 Tf 2000 2000 Td (Off) Tj ET",
         "BT /F1 12 Tf 72 700 Td (\\240) Tj ET", "BT /F1 12 Tf 72 700 Td (Four) Tj ET"});
    EXPECT_EQ(primary_page_blank_flags(path), (std::vector<bool>{false, true, true, true, false}));

    // Files the primary extractor cannot open make it throw ConversionError, and even then it
    // writes nothing to standard error.
    const std::string locked = (dir_ / "locked.pdf").string();
    testing::encrypt_pdf(path, locked, "user-secret", "owner-secret");
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(primary_page_blank_flags(locked), ConversionError);
    EXPECT_THROW(primary_page_blank_flags(write("not a pdf", "garbage.pdf")), ConversionError);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace kestrova

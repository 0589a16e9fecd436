// The primary extractor reads page text from poppler's text device and must give exactly what
// poppler-cpp's page text gives, also on pages whose text that interface changes.
#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/page_text/primary_extractor.hpp"
#include "support/pdf_builder.hpp"
#include "support/pdf_text_fixtures.hpp"

namespace kestrova {
namespace {

using namespace std::string_view_literals;

TEST(PrimaryPageText, OnlyTextTheUtf16RoundTripKeepsCountsAsUnchanged) {
    const struct {
        std::string_view bytes;
        bool unchanged;
    } cases[] = {
        {""sv, true},
        {"Total  1,200\n\f"sv, true},
        {"\xE4\xB8\xAD\xE6\x96\x87"sv, true},  // 中文
        {"\xF0\x9F\x98\x80"sv, true},          // an emoji, a surrogate pair in UTF-16
        {"\xEF\xBF\xBD"sv, true},              // U+FFFD
        {"a\0b"sv, false},
        {"\x80"sv, false},                  // a continuation byte alone
        {"\xE4\xB8"sv, false},              // cut short
        {"\xE4\x41\x41"sv, false},          // not followed by continuation bytes
        {"\xC0\x80"sv, false},              // overlong NUL
        {"\xE0\x80\x80"sv, false},          // overlong
        {"\xF0\x80\x80\x80"sv, false},      // overlong
        {"\xED\xA0\x80"sv, false},          // a surrogate
        {"\xF4\x90\x80\x80"sv, false},      // above U+10FFFF
        {"\xF8\x88\x80\x80\x80"sv, false},  // five bytes
        {"\xEF\xBB\xBFtext"sv, false},      // byte order mark
        {"\xEF\xBF\xBE"sv, false},          // U+FFFE
        {"\xEF\xBF\xBF"sv, false},          // U+FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(round_trips_unchanged(c.bytes), c.unchanged)
            << ::testing::PrintToString(std::string(c.bytes));
    }
}

// Each page as poppler-cpp gives it, with the extractor's page terminator removed.
std::vector<std::string> poppler_cpp_pages(const std::string& path) {
    const std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    std::vector<std::string> pages;
    for (int index = 0; doc && index < doc->pages(); ++index) {
        const std::unique_ptr<poppler::page> page(doc->create_page(index));
        const auto bytes = page->text(poppler::rectf(), poppler::page::physical_layout).to_utf8();
        std::string text(bytes.begin(), bytes.end());
        if (text.ends_with('\f')) text.pop_back();
        if (text.ends_with('\n')) text.pop_back();
        pages.push_back(std::move(text));
    }
    return pages;
}

TEST(PrimaryPageText, EveryPageAsPopplerCppGivesIt) {
    // A font whose codes map to plain, Chinese and astral characters, and to those poppler
    // replaces or a converter might treat apart: NUL, a lone surrogate, U+FFFF, a byte order
    // mark (which stays, on both paths).
    testing::PdfBuilder pdf;
    const int font = testing::add_simple_font_with_to_unicode(
        pdf, "Helvetica", "/WinAnsiEncoding",
        "1 begincodespacerange <00> <FF> endcodespacerange 7 beginbfchar <41> <0041> "
        "<42> <4E2D> <43> <D83DDE00> <44> <0000> <45> <D800> <46> <FFFF> <47> <FEFF> "
        "endbfchar");
    std::vector<testing::ContentPage> pages;
    for (const char* shown : {"(ABC) Tj", "(ADA) Tj", "(AEA) Tj", "(AFA) Tj", "(GAB) Tj"}) {
        pages.push_back({"BT /F1 12 Tf 72 700 Td " + std::string(shown) +
                             " ET BT /F1 12 Tf 300 700 Td (BA) Tj ET",
                         {{"F1", font}}});
    }
    const testing::TempDir dir;
    const auto path = (dir / "codes.pdf").string();
    testing::write_file(path, testing::build_content_pdf(pdf, pages));

    const PrimaryResult result = run_primary_extractor(path);
    ASSERT_FALSE(result.error) << *result.error;
    const std::vector<std::string> expected = poppler_cpp_pages(path);
    ASSERT_EQ(result.pages.size(), pages.size());
    EXPECT_EQ(result.pages, expected);
    EXPECT_NE(result.pages[0].find("\xE4\xB8\xAD"), std::string::npos) << result.pages[0];
    EXPECT_NE(result.pages[4].find("\xEF\xBB\xBF"), std::string::npos) << result.pages[4];
}

}  // namespace
}  // namespace kestrova

#include "core/ooxml/reader_faces.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/ooxml/ppt/pdf2ppt.hpp"
#include "core/ooxml/word/pdf2word.hpp"
#include "office_test_util.hpp"
#include "support/page_fixtures.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using office_test::EventLog;
using office_test::first_words;
using testing::TempDir;

// DejaVu is the one family every machine here has, with or without the desktop fonts.
constexpr const char* kFace = "DejaVuSans";
constexpr const char* kFamily = "DejaVu Sans";

layout::TextLine line_of(const std::string& text, double width) {
    layout::TextLine line;
    line.box = {72, 100, 72 + width, 112};
    layout::TextRun run;
    run.text = text;
    run.font_name = kFace;
    run.font_size = 10;
    line.runs.push_back(run);
    return line;
}

TEST(ReaderFaces, MeasuresInTheFaceOfTheStyle) {
    ReaderFaces faces;
    const auto regular = faces.width(kFamily, false, false, "Width of a line", 10);
    const auto bold = faces.width(kFamily, true, false, "Width of a line", 10);
    const auto doubled = faces.width(kFamily, false, false, "Width of a line", 20);
    ASSERT_TRUE(regular && bold && doubled);
    EXPECT_GT(*regular, 40);
    EXPECT_LT(*regular, 120);
    EXPECT_GT(*bold, *regular * 1.03);  // the bold cut, not the regular one again
    EXPECT_NEAR(*doubled, 2 * *regular, 0.01);
    // A character no face has: the reader would take another face for it.
    EXPECT_FALSE(faces.width(kFamily, false, false, "a\xF4\x8F\xBF\xBD", 10));
}

TEST(ReaderFaces, LineIsCondensedToItsSourceWidth) {
    ReaderFaces faces;
    const std::string text = "A line set in a face a reader does not have";
    const double wide = *faces.width(kFamily, false, false, text, 10);
    const double n = static_cast<double>(text.size());
    struct Case {
        const char* what;
        double source;  // the line's width in the source
        SpacingReach reach;
        double expected;  // condensing per character, points
    };
    const Case cases[] = {
        {"the reader's face has the source's widths", wide, SpacingReach::EveryCharacter, 0},
        {"the source was wider", 1.2 * wide, SpacingReach::EveryCharacter, 0},
        {"a sixth narrower", wide / 1.16, SpacingReach::EveryCharacter, (wide - wide / 1.16) / n},
        {"a sixth narrower, the run's end kept", wide / 1.16, SpacingReach::AllButRunEnd,
         (wide - wide / 1.16) / (n - 1)},
        {"far narrower: no more than is readable", 0.3 * wide, SpacingReach::EveryCharacter, 1.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(reader_condense(faces, line_of(text, c.source), c.reach), c.expected, 1e-6);
    }
    // East Asian text is set per character in a face of the reader's choosing.
    EXPECT_EQ(reader_condense(faces, line_of("\xE4\xB8\xAD\xE6\x96\x87 text", 5)), 0);
}

// A paragraph of full lines in a face narrower than any a reader has (an unknown name with its
// own widths, as a document in a missing family), then a line below it. Each line ends in a
// word of its own.
const char* const kLineEnds[] = {"Amber", "Birch", "Cedar", "Dune"};

fs::path narrow_face_pdf(const TempDir& dir) {
    testing::PdfBuilder pdf;
    std::string widths;
    for (int c = 32; c <= 126; ++c) widths += c == 32 ? "225 " : "460 ";
    const int descriptor = pdf.add(
        "<< /Type /FontDescriptor /FontName /KestrovaNarrow /Flags 32 /FontBBox [0 -210 900 "
        "730] /ItalicAngle 0 /Ascent 730 /Descent -210 /CapHeight 650 /StemV 80 >>");
    const int font = pdf.add(
        "<< /Type /Font /Subtype /TrueType /BaseFont /KestrovaNarrow /FirstChar 32 /LastChar 126 "
        "/Widths [" +
        widths + "] /Encoding /WinAnsiEncoding /FontDescriptor " + std::to_string(descriptor) +
        " 0 R >>");
    std::string content = "BT /N1 10 Tf 14 TL 72 760 Td\n";
    for (const char* end : kLineEnds) {
        content += testing::pdf_literal(
                       "the words of this line run across the whole width of the column to "
                       "its very end at " +
                       std::string(end)) +
                   " '\n";
    }
    content += "0 -28 Td (Closing words stand below it) Tj ET";
    const fs::path path = dir / "narrow.pdf";
    testing::write_file(
        path, testing::make_page_pdf(
                  pdf, {{.content = content, .fonts = "/N1 " + std::to_string(font) + " 0 R"}}));
    return path;
}

TEST(ReaderFaces, LinesInAWiderFaceStayWhereTheyWereInLibreOffice) {
    KESTROVA_REQUIRE_LIBREOFFICE();
    TempDir dir;
    const fs::path input = narrow_face_pdf(dir);
    const auto source = first_words(input);
    for (const char* feature : {"pdf2word", "pdf2ppt"}) {
        SCOPED_TRACE(feature);
        EventLog log;
        ConvertRequest request{feature,
                               {input.string()},
                               (dir / feature).string(),
                               std::nullopt,
                               {{"layout", "faithful"}}};
        const auto result = std::string(feature) == "pdf2word"
                                ? run_pdf2word(request, feature, log.sink())
                                : run_pdf2ppt(request, feature, log.sink());
        TempDir work;
        const fs::path rendered = office_test::libreoffice_pdf(result.outputs.at(0), work);
        ASSERT_TRUE(fs::exists(rendered)) << "LibreOffice could not convert " << feature;
        const auto placed = first_words(rendered);
        std::vector<std::string> words(std::begin(kLineEnds), std::end(kLineEnds));
        words.push_back("Closing");
        for (const std::string& word : words) {
            SCOPED_TRACE(word);
            ASSERT_TRUE(source.contains(word));
            ASSERT_TRUE(placed.contains(word)) << "not in LibreOffice's rendering";
            // Each line keeps its own pitch below the first: none wrapped.
            EXPECT_NEAR(placed.at(word).baseline - placed.at("Amber").baseline,
                        source.at(word).baseline - source.at("Amber").baseline, 2);
            // The first baseline of a slide's box follows the reader's face a little.
            EXPECT_NEAR(placed.at(word).baseline, source.at(word).baseline, 6);
            // Within what spacing in whole units and kerning leave over a line.
            EXPECT_NEAR(placed.at(word).box.x0, source.at(word).box.x0,
                        0.03 * source.at(word).box.x0);
        }
    }
}

}  // namespace
}  // namespace kestrova

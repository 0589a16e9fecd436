/*
 * Tests the Word output in two parts. build_docx_entries turns page text into an ordered list of
 * package parts with exact byte sizes. run_pdf2word reads a PDF, writes the .docx into the output
 * folder under a name it picks without overwriting, and reports progress through an EventLog. The
 * document's structure is checked by small Python scripts run through python_json: one reads
 * document.xml with ElementTree into paragraph tokens, the other opens the whole file with
 * python-docx. A last test has LibreOffice read the document back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>

#include "core/common/conversion_error.hpp"
#include "core/ooxml/word/docx_builder.hpp"
#include "core/ooxml/word/pdf2word.hpp"
#include "office_test_util.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using office_test::EventLog;
using office_test::python_json;
using testing::TempDir;

// document.xml is the third entry, as the order test below fixes; at() throws if fewer than three
// parts are built.
const std::string& document_xml(const std::vector<PackageEntry>& entries) {
    return entries.at(2).content;
}

TEST(BuildDocxEntriesTest, FixedPartsComeInOrderWithTheirExactSizes) {
    const auto entries = build_docx_entries({"text"});
    // A size of 0 marks document.xml, whose size depends on the text and is checked separately.
    const std::vector<std::pair<std::string, std::size_t>> expected = {
        {"[Content_Types].xml", 814}, {"_rels/.rels", 599},
        {"word/document.xml", 0},     {"word/_rels/document.xml.rels", 287},
        {"word/styles.xml", 711},     {"docProps/core.xml", 494},
        {"docProps/app.xml", 202},
    };
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].first);
        if (expected[i].second != 0) {
            EXPECT_EQ(entries[i].content.size(), expected[i].second) << entries[i].name;
            // The fixed parts end without a newline and use bare LF, since any extra byte would
            // change the sizes above.
            EXPECT_FALSE(entries[i].content.ends_with("\n")) << entries[i].name;
            EXPECT_EQ(entries[i].content.find('\r'), std::string::npos) << entries[i].name;
        }
    }
    const std::string& rels = entries[1].content;
    // The package relationships use rId1, rId3 and rId4 and never rId2.
    for (const char* id : {"\"rId1\"", "\"rId3\"", "\"rId4\""}) {
        EXPECT_NE(rels.find(id), std::string::npos) << id;
    }
    EXPECT_EQ(rels.find("rId2"), std::string::npos);
}

TEST(BuildDocxEntriesTest, DocumentPiecesHaveTheirExactSizes) {
    // Declaration 55 + opening 91 + section properties 209 + closing 22.
    EXPECT_EQ(document_xml(build_docx_entries({})).size(), 377u);
    // Plus "<w:p>", paragraph properties 274, run prefix 229, the text, "</w:t></w:r>", "</w:p>".
    const std::string xml = document_xml(build_docx_entries({"x"}));
    EXPECT_EQ(xml.size(), 377u + 5 + 274 + 229 + 1 + 12 + 6);
    EXPECT_TRUE(
        xml.starts_with(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document )"));
    EXPECT_NE(xml.find(R"(<w:t xml:space="preserve">x</w:t></w:r></w:p><w:sectPr>)"),
              std::string::npos);
    EXPECT_TRUE(xml.ends_with("</w:sectPr></w:body></w:document>"));
    // A page break paragraph of 43 bytes between two pages.
    EXPECT_EQ(document_xml(build_docx_entries({"x", "x"})).size(), 2 * xml.size() - 377 + 43);
}

// Paragraphs of a document.xml as lists of tokens: line text, "BR" or "PAGE".
constexpr const char* kReadParagraphs = R"(
import json, sys, xml.etree.ElementTree as ET
W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
docs = []
for path in sys.argv[1:]:
    paragraphs = []
    for p in ET.parse(path).getroot().find(W + "body").findall(W + "p"):
        tokens = []
        for run in p.findall(W + "r"):
            for child in run:
                if child.tag == W + "br":
                    tokens.append("PAGE" if child.get(W + "type") == "page" else "BR")
                elif child.tag == W + "t":
                    tokens.append(child.text or "")
        paragraphs.append(tokens)
    docs.append(paragraphs)
print(json.dumps(docs))
)";

TEST(BuildDocxEntriesTest, PageTextBecomesParagraphsAndLineBreaks) {
    struct Case {
        PageText pages;
        json expected;
    };
    // A single line feed gives a BR inside a paragraph and a blank line starts a new paragraph;
    // the page text is trimmed at both ends, so only the first line loses its leading spaces, and
    // each later page is preceded by a paragraph holding only a PAGE break.
    const std::vector<Case> cases = {
        {{"Alpha\nBeta\n\nGamma"}, {{"Alpha", "BR", "Beta"}, {"Gamma"}}},
        {{"one\n\n\ntwo\n"}, {{"one"}, {"two"}}},            // the third line feed is trimmed away
        {{"l1\r\n\r\nl2\r\n"}, {{"l1", "BR", "BR", "l2"}}},  // CRLF: no paragraph break
        {{"  first\n    second  \n\n\n  \n\n"}, {{"first", "BR", "    second"}}},
        {{"p1", "\n\np2\n", "p3"}, {{"p1"}, {"PAGE"}, {"p2"}, {"PAGE"}, {"p3"}}},
        {{"Tom & Jerry <2024> \"q\" 'a'"}, {{"Tom & Jerry <2024> \"q\" 'a'"}}},
        {{"墨衡\u3000文档"}, {{"墨衡\u3000文档"}}},
        // Characters XML cannot carry are dropped, the rest of the line stays.
        {{"bro\x01ken\x1B font\xEF\xBF\xBE\n\x02"}, {{"broken font", "BR", ""}}},
    };
    TempDir dir;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        paths.push_back((dir / ("doc" + std::to_string(i) + ".xml")).string());
        // Each case's document.xml gets its own file so one Python run parses them all.
        testing::write_file(paths.back(), document_xml(build_docx_entries(cases[i].pages)));
    }
    const json docs = python_json(kReadParagraphs, paths);
    ASSERT_EQ(docs.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(docs[i], cases[i].expected) << "case " << i << ": " << cases[i].pages[0];
    }
}

TEST(BuildDocxEntriesTest, SpecialCharactersAreEscapedAndEmptyLinesHaveNoRun) {
    const std::string xml = document_xml(build_docx_entries({"a&b <c> \"d\" 'e'\n\r\nf"}));
    // All five XML special characters become entities in the w:t text.
    EXPECT_NE(xml.find("a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos;</w:t>"), std::string::npos);
    // The empty middle line gives a line break run but no text run.
    EXPECT_NE(xml.find("</w:t></w:r><w:r><w:br/></w:r><w:r><w:br/></w:r><w:r>"), std::string::npos);
}

// Reads the paragraph texts and the core title and author with python-docx, which must accept the
// whole package.
constexpr const char* kReadDocx = R"(
import json, sys, docx
d = docx.Document(sys.argv[1])
print(json.dumps({"paragraphs": [p.text for p in d.paragraphs],
                  "title": d.core_properties.title, "author": d.core_properties.author}))
)";

// Every run uses the operation name pdf2word and records its events in log.
ConvertResult convert(const ConvertRequest& request, EventLog& log) {
    return run_pdf2word(request, "pdf2word", log.sink());
}

TEST(RunPdf2WordTest, ConvertsTextPagesIntoADocxThatWordReadersOpen) {
    TempDir dir;
    const auto input = dir / "report.pdf";
    // Three pages with an empty middle one; the log reports 2 pages and the output has a single
    // page break, so the empty page adds nothing.
    testing::write_file(
        input, testing::make_text_pdf(
                   {{{"Alpha", "Beta", "", "Gamma"}}, {{}}, {{"Tom & Jerry <2024>", "last"}}}));
    EventLog log;
    // This output folder does not exist yet, and the converter must create both levels.
    const auto out_dir = dir / "new" / "nested";
    const auto result =
        convert({"pdf2word", {input.string()}, out_dir.string(), std::nullopt, {}}, log);

    const auto output = out_dir / "report.docx";
    EXPECT_EQ(result.outputs, std::vector<std::string>{output.string()});
    EXPECT_EQ(result.log, "PDF to Word: 2 pages, written to report.docx");
    const json doc = python_json(kReadDocx, {output.string()});
    // python-docx shows the line break inside a paragraph as \n, and the page-break paragraph as
    // "\n" on its own.
    EXPECT_EQ(doc["paragraphs"], json({"Alpha\nBeta", "Gamma", "\n", "Tom & Jerry <2024>\nlast"}));
    EXPECT_EQ(doc["title"], "Kestrova");
    EXPECT_EQ(doc["author"], "Kestrova");

    // After the two setup steps, each of the seven parts advances progress by 13, from 22 up to
    // 100.
    EXPECT_EQ(log.steps(), (std::vector<std::pair<int, std::string>>{
                               {5, "extracting PDF text..."},
                               {10, "generating Word document..."},
                               {22, "writing [Content_Types].xml"},
                               {35, "writing _rels/.rels"},
                               {48, "writing word/document.xml"},
                               {61, "writing word/_rels/document.xml.rels"},
                               {74, "writing word/styles.xml"},
                               {87, "writing docProps/core.xml"},
                               {100, "writing docProps/app.xml"},
                               {100, "generated " + output.string()},
                           }));
}

TEST(RunPdf2WordTest, ChoosesTheOutputNameAndNeverOverwrites) {
    struct Case {
        std::optional<std::string> output_name;
        std::size_t inputs;
        std::vector<std::string> existing;
        std::string expected;
    };
    // Names are trimmed and get .docx when it is missing; a blank name falls back to the input's
    // stem; several inputs add _1 to a given name; existing files or folders push the number
    // higher; only the last path component after either slash is kept.
    const std::vector<Case> cases = {
        {std::nullopt, 1, {}, "in.docx"},
        {"Report.final.docx", 1, {}, "Report.final.docx"},
        {"Report", 1, {}, "Report.docx"},
        {"  ", 1, {}, "in.docx"},
        {" padded.docx\t", 1, {}, "padded.docx"},
        {"Report", 2, {}, "Report_1.docx"},
        {std::nullopt, 2, {}, "in.docx"},
        {"Report", 1, {"Report.docx", "Report_1.docx"}, "Report_2.docx"},
        {std::nullopt, 1, {"in.docx/"}, "in_1.docx"},  // a folder takes the name too
        {".hidden", 1, {}, ".hidden.docx"},
        // Only the final component counts: the file stays in the output folder.
        {"../../escape", 1, {}, "escape.docx"},
        {"{dir}/abs.name.docx", 1, {}, "abs.name.docx"},  // absolute, inside the temp folder
        {"sub\\win.docx", 1, {}, "win.docx"},
        {"dir/", 1, {}, "in.docx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output_name.value_or("(none)") + " / " + c.expected);
        TempDir dir;
        const auto input = dir / "in.pdf";
        testing::write_file(input, testing::make_text_pdf({{{"hello"}}}));
        const auto out_dir = dir / "a" / "b" / "out";
        fs::create_directories(out_dir);
        for (const auto& name : c.existing) {
            if (name.ends_with("/")) {
                fs::create_directory(out_dir / name.substr(0, name.size() - 1));
            } else {
                testing::write_file(out_dir / name, "keep me");
            }
        }
        std::optional<std::string> output_name = c.output_name;
        if (output_name && output_name->starts_with("{dir}")) {
            // Swaps in the temp folder so the absolute-path case points inside this test's own
            // folder.
            output_name->replace(0, 5, dir.path().string());
        }
        ConvertRequest request{"pdf2word",
                               std::vector<std::string>(c.inputs, input.string()),
                               out_dir.string(),
                               output_name,
                               {}};
        EventLog log;
        const auto result = convert(request, log);

        const auto output = out_dir / c.expected;
        EXPECT_EQ(result.outputs, std::vector<std::string>{output.string()});
        // Every case converts the same one-page PDF, so even two copies of the input report 1
        // pages.
        EXPECT_EQ(result.log, "PDF to Word: 1 pages, written to " + c.expected);
        EXPECT_TRUE(fs::is_regular_file(output));
        for (const auto& name : c.existing) {
            if (!name.ends_with("/")) {
                EXPECT_EQ(testing::read_file(out_dir / name), "keep me");
            }
        }
        // Nothing lands anywhere else.
        std::set<fs::path> expected_files{input, output};
        for (const auto& name : c.existing) {
            if (!name.ends_with("/")) expected_files.insert(out_dir / name);
        }
        std::set<fs::path> files;
        // Walks the whole temp folder, so a file written outside the output folder, for instance
        // by the ../../escape name, fails the comparison.
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            if (entry.is_regular_file()) files.insert(entry.path());
        }
        EXPECT_EQ(files, expected_files);
    }
}

TEST(RunPdf2WordTest, DocumentOpensInLibreOffice) {
    KESTROVA_REQUIRE_LIBREOFFICE();
    TempDir dir;
    const auto input = dir / "lo.pdf";
    testing::write_file(
        input, testing::make_text_pdf({{{"Alpha line", "", "Gamma & <more>"}}, {{"Second page"}}}));
    EventLog log;
    const auto result = convert({"pdf2word", {input.string()}, dir.path().string(), "lo", {}}, log);
    // LibreOffice turns the .docx into PDF text; an empty result means it could not read the
    // document.
    const std::string text = office_test::libreoffice_pdf_text(result.outputs.at(0), dir);
    ASSERT_FALSE(text.empty()) << "LibreOffice could not convert " << result.outputs.at(0);
    for (const char* expected : {"Alpha line", "Gamma & <more>", "Second page"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    }
}

}  // namespace
}  // namespace kestrova

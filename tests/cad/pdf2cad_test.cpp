/*
 * Tests the text-only PDF-to-DXF path at two levels. First, `build_page_text_dxf` output is
 * compared byte for byte with a text built from the fixed header `head`, one TEXT entity per line
 * and `kTail`. Then the `Pdf2Cad` fixture runs `run_pdf2cad` end to end on PDFs written into a
 * temporary directory. It collects the progress events through its sink and checks the outputs,
 * the log and the error messages. When python3 can import ezdxf, or LibreOffice is available, the
 * written DXF is also read back with those tools.
 */
#include "core/cad/pdf2cad.hpp"

#include <gtest/gtest.h>

#include "core/cad/dxf_text_writer.hpp"
#include "core/common/conversion_error.hpp"
#include "office/office_test_util.hpp"
#include "support/error_text.hpp"
#include "support/pdf_builder.hpp"
#include "support/process.hpp"

namespace kestrova {
namespace {

using namespace testing;

std::string pairs_text(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    // Each pair becomes its code line followed by its value line, the ASCII DXF layout; for
    // example, {"0", "TEXT"} gives "0\nTEXT\n".
    for (const auto& [code, value] : pairs) out += code + "\n" + value + "\n";
    return out;
}

// The fixed head around the drawing's extents (lowest baseline, widest line as wide as high).
std::string head(const std::string& lowest_y, const std::string& widest_x) {
    // Only the y of `$EXTMIN` and the x of `$EXTMAX` vary; `$EXTMIN` x is 0 and `$EXTMAX` y is
    // 2.5. The layer table holds just layer 0, with colour 7 and a continuous line type.
    return pairs_text({
        {"0", "SECTION"},    {"2", "HEADER"}, {"9", "$ACADVER"}, {"1", "AC1021"},
        {"9", "$INSUNITS"},  {"70", "1"},     {"9", "$EXTMIN"},  {"10", "0.0"},
        {"20", lowest_y},    {"30", "0.0"},   {"9", "$EXTMAX"},  {"10", widest_x},
        {"20", "2.5"},       {"30", "0.0"},   {"0", "ENDSEC"},   {"0", "SECTION"},
        {"2", "TABLES"},     {"0", "TABLE"},  {"2", "LAYER"},    {"70", "1"},
        {"0", "LAYER"},      {"2", "0"},      {"70", "0"},       {"62", "7"},
        {"6", "CONTINUOUS"}, {"0", "ENDTAB"}, {"0", "ENDSEC"},   {"0", "SECTION"},
        {"2", "BLOCKS"},     {"0", "ENDSEC"}, {"0", "SECTION"},  {"2", "ENTITIES"},
    });
}
// The entities between the head and the tail.
std::string entities_of(const std::string& dxf) {
    const std::string start = "2\nENTITIES\n";
    const std::size_t from = dxf.find(start) + start.size();
    // Slices from just past the first ENTITIES header to the last ENDSEC, the one that closes the
    // ENTITIES section, so both the head and `kTail` are dropped.
    return dxf.substr(from, dxf.rfind("0\nENDSEC\n") - from);
}
const std::string kTail = "0\nENDSEC\n0\nEOF\n";

std::string text_entity(const std::string& y, const std::string& value) {
    // Every expected line is a TEXT on layer 0 at x 0 with height 2.5; only its y and its value
    // vary.
    return pairs_text({{"0", "TEXT"},
                       {"8", "0"},
                       {"10", "0.0"},
                       {"20", y},
                       {"30", "0.0"},
                       {"40", "2.5"},
                       {"1", value}});
}

TEST(PageTextDxf, WorkedLayoutByteForByte) {
    // Lines step 5 down from the page label. The blank line between A and B adds 2.5 more (-5 to
    // -12.5), and the trailing line feed adds nothing. The second page's label sits 55 below page
    // one's last line (-12.5 to -67.5).
    const DxfTextDocument dxf = build_page_text_dxf({"A\n\nB\n", "C"});
    EXPECT_EQ(dxf.text, head("-72.5", "20.0") + text_entity("0.0", "[Page 1]") +
                            text_entity("-5.0", "A") + text_entity("-12.5", "B") +
                            text_entity("-67.5", "[Page 2]") + text_entity("-72.5", "C") + kTail);
    // `line_entities` counts the pages' own lines A, B and C, not the two page labels.
    EXPECT_EQ(dxf.line_entities, 3u);
}

TEST(PageTextDxf, LineValues) {
    struct Case {
        const char* name;
        std::string page;
        std::string entities;  // after the page label
    };
    // Each percent sign comes back as three: "100%" becomes "100%%%", and "%%c" becomes six
    // percent signs followed by c. A tab, a lone CR and other control bytes each turn into one
    // space. Leading and trailing white space is trimmed, ideographic and no-break spaces
    // included.
    const Case cases[] = {
        {"percent signs doubled the DXF way", "50% off, 100%",
         text_entity("-5.0", "50%%% off, 100%%%")},
        {"a line of spaces only moves down", "x\n   \ny",
         text_entity("-5.0", "x") + text_entity("-12.5", "y")},
        {"CRLF and a final line feed add no blank step", "x\r\ny\r\n",
         text_entity("-5.0", "x") + text_entity("-10.0", "y")},
        {"Unicode white space trimmed, Chinese kept", "\u3000 \u4e2d\u6587 \u00a0\t",
         text_entity("-5.0", "\u4e2d\u6587")},
        {"inner spaces and other characters untouched", "  a  {\\P} %%c ",
         text_entity("-5.0", "a  {\\P} %%%%%%c")},
        {"a lone CR and other controls become spaces",
         "a\rb\x01"
         "c\x7f d\te",
         text_entity("-5.0", "a b c  d e")},
        {"a line of controls only moves down", "x\n\x02\r\x1b\ny",
         text_entity("-5.0", "x") + text_entity("-12.5", "y")},
    };
    for (const auto& c : cases) {
        // Each case is a one-page document, so its entities always start with the page 1 label at
        // y 0.
        EXPECT_EQ(entities_of(build_page_text_dxf({c.page}).text),
                  text_entity("0.0", "[Page 1]") + c.entities)
            << c.name;
    }
}

class Pdf2Cad : public ::testing::Test {
  protected:
    TempDir dir;
    std::vector<ProgressEvent> events;
    // The sink appends every progress event in order, so tests can compare both percentages and
    // messages.
    ProgressSink sink{[this](const ProgressEvent& e) { events.push_back(e); }, "pdf2cad"};

    ConvertResult run(const std::vector<std::string>& inputs) {
        ConvertRequest request;
        request.feature = "pdf2cad";
        request.input = inputs;
        request.outputDir = (dir / "out").string();
        // Every run writes into dir/out. A later run for the same input stem replaces the earlier
        // file, as ReplacesAnEarlierOutput checks.
        return run_pdf2cad(request, "pdf2cad", sink);
    }

    std::string error_of(const std::vector<std::string>& inputs) {
        return testing::error_text_of([&] { run(inputs); });
    }

    std::string write_pdf(const std::string& name, const std::vector<TextPage>& pages) {
        write_file(dir / name, make_text_pdf(pages));
        return (dir / name).string();
    }
};

// y|text of every TEXT entity, as ezdxf reads the file.
std::string read_with_ezdxf(const std::string& path) {
    // The script's asserts fail unless the file's version is AC1021 and every model-space entity
    // is a TEXT on layer 0 with height 2.5. Each line then prints y with one decimal, a bar and
    // the stored text.
    const std::string script =
        "import sys, ezdxf\n"
        "doc = ezdxf.readfile(sys.argv[1])\n"
        "assert doc.dxfversion == 'AC1021', doc.dxfversion\n"
        "for e in doc.modelspace():\n"
        "    assert e.dxftype() == 'TEXT' and e.dxf.layer == '0' and e.dxf.height == 2.5\n"
        "    print('%.1f|%s' % (e.dxf.insert.y, e.dxf.text))\n";
    return run_command({"/usr/bin/python3", "-c", script, path}).output;
}

TEST_F(Pdf2Cad, WritesTextEntitiesThatEzdxfReads) {
    const std::string input =
        write_pdf("notes.pdf", {{{"Title", "50% off"}}, {{}}, {{"Third page"}}});
    // Two inputs are passed, but only one output comes back, named after the first input's stem.
    const ConvertResult result = run({input, "/ignored.pdf"});

    const std::string output = (dir / "out" / "notes.dxf").string();
    EXPECT_EQ(result.outputs, std::vector<std::string>{output});
    // The blank PDF page is not in the page list, so the third page is labelled 2.
    EXPECT_EQ(result.log, "PDF → CAD: 2 pages exported to notes.dxf (3 text entities)");

    std::vector<std::pair<int, std::string>> seen;
    for (const auto& e : events) seen.emplace_back(e.progress, e.message);
    // Progress is reported at 5, 10 and 100 percent, in that order, with no other events between.
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{{5, "extracting PDF text..."},
                                                              {10, "generating DXF..."},
                                                              {100, "generated " + output}}));

    // The read-back is skipped when python3 cannot import ezdxf. The output, log and progress
    // checks above still run.
    if (run_command({"/usr/bin/python3", "-c", "import ezdxf"}).exit_code != 0) {
        GTEST_SKIP() << "python3-ezdxf is not installed";
    }
    EXPECT_EQ(read_with_ezdxf(output),
              "0.0|[Page 1]\n-5.0|Title\n-10.0|50%%% off\n-65.0|[Page 2]\n-70.0|Third page\n");
}

TEST_F(Pdf2Cad, TextWithControlsOpensInDxfReaders) {
    const std::string path = (dir / "controls.dxf").string();
    // A CR and a control byte inside the page text become spaces, so "Title\rSubtitle" reads back
    // as one line.
    write_file(path, build_page_text_dxf({"Title\rSubtitle\nEnd\x01"
                                          "Mark"})
                         .text);
    // Without ezdxf, this check is left out rather than skipping the test, so the LibreOffice
    // rendering below is still tried.
    if (run_command({"/usr/bin/python3", "-c", "import ezdxf"}).exit_code == 0) {
        EXPECT_EQ(read_with_ezdxf(path), "0.0|[Page 1]\n-5.0|Title Subtitle\n-10.0|End Mark\n");
    }
    KESTROVA_REQUIRE_LIBREOFFICE();
    const std::string text = office_test::libreoffice_pdf_text(path, dir);
    EXPECT_NE(text.find("Title Subtitle"), std::string::npos) << text;
    EXPECT_NE(text.find("End Mark"), std::string::npos) << text;
}

TEST_F(Pdf2Cad, ReplacesAnEarlierOutput) {
    const std::string input = write_pdf("same.pdf", {{{"first"}}});
    run({input});
    // The same input path is rewritten before the second run, so the second output must carry only
    // the new text.
    write_pdf("same.pdf", {{{"second"}}});
    run({input});
    const std::string dxf = read_file(dir / "out" / "same.dxf");
    // "\n1\nsecond\n" matches a whole group-1 text value, not just a substring inside another
    // value.
    EXPECT_NE(dxf.find("\n1\nsecond\n"), std::string::npos);
    EXPECT_EQ(dxf.find("first"), std::string::npos);
}

TEST_F(Pdf2Cad, Failures) {
    // An empty input list and a missing path each give a fixed message; the missing-path message
    // names the path.
    EXPECT_EQ(error_of({}), "missing input file");
    const std::string missing = (dir / "missing.pdf").string();
    EXPECT_EQ(error_of({missing}), "file not found: " + missing);

    // `rfind` at position 0 is a prefix test: the message must start with the no-text phrase, and
    // anything may follow.
    EXPECT_EQ(
        error_of({write_pdf("blank.pdf", {{{}}, {{}}})}).rfind("no extractable text in PDF", 0),
        0u);
    write_file(dir / "fake.pdf", "not a pdf at all");
    // Any error text is accepted for a file that is not a PDF, as long as no DXF is left behind in
    // the output directory.
    EXPECT_NE(error_of({(dir / "fake.pdf").string()}), "(no error)");
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "fake.dxf"));
}

}  // namespace
}  // namespace kestrova

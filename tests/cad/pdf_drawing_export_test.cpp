#include <gtest/gtest.h>

#include <algorithm>

#include "cad/ezdxf_dump.hpp"
#include "core/cad/dxf_text_writer.hpp"
#include "core/cad/pdf2cad.hpp"
#include "core/page_text/page_text.hpp"
#include "support/pdf_builder.hpp"
#include "support/pdf_text_fixtures.hpp"

namespace kestrova {
namespace {

using namespace testing;

constexpr double kMm = 25.4 / 72;

// Page one: a line, a rectangle, a circle, a quarter arc, a free curve, a filled triangle,
// upright, rotated and Chinese text. Page two: one line. PDF user space is y up like the DXF,
// so every expected coordinate is the PDF one times kMm.
std::string drawing_pdf() {
    PdfBuilder pdf;
    const int helvetica = add_simple_font(pdf, "Helvetica", "/WinAnsiEncoding");
    const int chinese = add_type0_font(pdf, "Identity-H",
                                       "1 begincodespacerange <0000> <FFFF> endcodespacerange "
                                       "2 beginbfchar <0001> <56FE> <0002> <7EB8> endbfchar");
    const std::string one =
        "1 w 0 0 0 RG 100 700 m 300 700 l S\n"
        "0.5 w 1 0 0 RG 100 500 200 100 re S\n"
        "0.25 w 0 0 1 RG 450 400 m 450 427.615 427.615 450 400 450 c "
        "372.385 450 350 427.615 350 400 c 350 372.385 372.385 350 400 350 c "
        "427.615 350 450 372.385 450 400 c h S\n"
        "0 0.5 0 RG 240 300 m 240 322.092 222.092 340 200 340 c S\n"
        "300 200 m 350 250 400 150 450 200 c S\n"
        "1 0.5 0 rg 450 600 m 550 600 l 500 680 l h f\n"
        "BT /F1 10 Tf 100 750 Td (Label) Tj ET\n"
        "BT /F1 12 Tf 0 1 -1 0 50 300 Tm (Up) Tj ET\n"
        "BT /F2 8 Tf 100 100 Td <00010002> Tj ET\n";
    const std::string two = "2 w 0 0 0 RG 0 0 m 100 100 l S\n";
    return build_content_pdf(pdf, {{one, {{"F1", helvetica}, {"F2", chinese}}}, {two, {}}});
}

class Pdf2CadFaithful : public ::testing::Test {
  protected:
    TempDir dir;
    std::vector<ProgressEvent> events;
    ProgressSink sink{[this](const ProgressEvent& e) { events.push_back(e); }, "pdf2cad"};

    ConvertResult run(const std::string& input, std::optional<nlohmann::json> layout) {
        ConvertRequest request;
        request.feature = "pdf2cad";
        request.input = {input};
        request.outputDir = (dir / "out").string();
        if (layout) request.options["layout"] = *layout;
        return run_pdf2cad(request, "pdf2cad", sink);
    }
};

std::vector<DumpedRecord> of_kind(const std::vector<DumpedRecord>& all, const std::string& kind) {
    std::vector<DumpedRecord> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                 [&](const DumpedRecord& r) { return r.kind == kind; });
    return out;
}

void expect_numbers(const DumpedRecord& record, const std::vector<double>& expected,
                    const std::string& what) {
    ASSERT_GE(record.numbers.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(record.numbers[i], expected[i], 0.01) << what << " number " << i;
    }
}

TEST_F(Pdf2CadFaithful, DrawingComesBackAsGeometryAndPlacedText) {
    write_file(dir / "plan.pdf", drawing_pdf());
    const ConvertResult result = run((dir / "plan.pdf").string(), "faithful");
    const std::string output = (dir / "out" / "plan.dxf").string();
    EXPECT_EQ(result.outputs, std::vector<std::string>{output});
    EXPECT_EQ(result.log,
              "PDF → CAD: 2 pages exported to plan.dxf (7 geometry entities, 3 text entities)");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().message, "generated " + output);

    if (!have_ezdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    const auto records = dump_with_ezdxf(output);
    struct Case {
        std::string kind, layer;
        std::vector<double> numbers;
    };
    const double page_two = 595 * kMm + 20;
    const Case cases[] = {
        {"LINE", "RGB_000000", {100 * kMm, 700 * kMm, 300 * kMm, 700 * kMm, 35}},
        {"LWPOLYLINE",
         "RGB_FF0000",
         {1, 18, 100 * kMm, 500 * kMm, 300 * kMm, 500 * kMm, 300 * kMm, 600 * kMm, 100 * kMm,
          600 * kMm}},
        {"CIRCLE", "RGB_0000FF", {400 * kMm, 400 * kMm, 50 * kMm}},
        {"ARC", "RGB_008000", {200 * kMm, 300 * kMm, 40 * kMm, 0, 90}},
        {"SPLINE",
         "RGB_008000",
         {3, 300 * kMm, 200 * kMm, 350 * kMm, 250 * kMm, 400 * kMm, 150 * kMm, 450 * kMm,
          200 * kMm}},
        {"HATCH", "RGB_FF8000", {1, 1, 450 * kMm, 600 * kMm, 550 * kMm, 600 * kMm}},
        {"LINE", "RGB_000000", {page_two, 0, page_two + 100 * kMm, 100 * kMm, 70}},
    };
    std::vector<std::size_t> seen(records.size(), 0);
    for (const auto& c : cases) {
        const auto it = std::find_if(records.begin(), records.end(), [&](const DumpedRecord& r) {
            return r.kind == c.kind && r.layer == c.layer && !seen[&r - records.data()];
        });
        ASSERT_NE(it, records.end()) << c.kind << " on " << c.layer;
        seen[it - records.begin()] = 1;
        expect_numbers(*it, c.numbers, c.kind + " on " + c.layer);
    }
    EXPECT_EQ(of_kind(records, "LINE").size(), 2u);
    EXPECT_EQ(of_kind(records, "LWPOLYLINE").size(), 3u);  // rectangle and two page borders

    const auto texts = of_kind(records, "TEXT");
    ASSERT_EQ(texts.size(), 3u);
    struct TextCase {
        std::string value, style;
        std::vector<double> numbers;  // x y height rotation
    };
    const TextCase text_cases[] = {
        {"Label", "Helvetica", {100 * kMm, 750 * kMm, 10 * kMm, 0}},
        {"Up", "Helvetica", {50 * kMm, 300 * kMm, 12 * kMm, 90}},
        {"图纸", "", {100 * kMm, 100 * kMm, 8 * kMm, 0}},
    };
    for (const auto& c : text_cases) {
        const auto it = std::find_if(texts.begin(), texts.end(),
                                     [&](const DumpedRecord& r) { return r.text == c.value; });
        ASSERT_NE(it, texts.end()) << c.value;
        EXPECT_EQ(it->layer, "TEXT");
        if (!c.style.empty()) {
            EXPECT_EQ(it->style, c.style);
        } else {
            EXPECT_EQ(it->style.substr(it->style.size() - 4), "_CJK") << it->style;
        }
        expect_numbers(*it, c.numbers, c.value);
    }
}

TEST_F(Pdf2CadFaithful, OtherLayoutValuesKeepTheTextOnlyOutputByteForByte) {
    write_file(dir / "notes.pdf", make_text_pdf({{{"Title", "50% off"}}, {{"Second"}}}));
    const std::string input = (dir / "notes.pdf").string();
    const std::string expected = build_page_text_dxf(extract_page_texts(input, kCadProfile)).text;
    for (const auto& layout : std::vector<std::optional<nlohmann::json>>{
             std::nullopt, "basic", "Faithful", "unknown", 1}) {
        run(input, layout);
        EXPECT_EQ(read_file(dir / "out" / "notes.dxf"), expected)
            << (layout ? layout->dump() : "absent");
    }
}

}  // namespace
}  // namespace kestrova

#include "core/split_merge/pdf_part_writer.hpp"

#include <gtest/gtest.h>

#include <qpdf/QPDFPageObjectHelper.hh>

#include "core/common/qpdf_io.hpp"
#include "split_fixtures.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using split_fixtures::page_texts;
using split_fixtures::texts_of;
using testing::TempDir;

std::string ref(int number) {
    return std::to_string(number) + " 0 R";
}

// A three-page document with a two-level page tree (node A: pages 1 and 2, node B: page 3) and
// extra references to pages from the catalog and from a link annotation on page 3.
std::string nested_pdf() {
    testing::PdfBuilder pdf;
    const int catalog = pdf.reserve();
    const int root = pdf.reserve();
    const int a = pdf.reserve();
    const int b = pdf.reserve();
    const int p1 = pdf.reserve();
    const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const auto page = [&](int number, int parent, const std::string& extra) {
        const int content = pdf.add_stream(
            "", "BT /F1 12 Tf 72 700 Td (text of page " + std::to_string(number) + ") Tj ET");
        return "<< /Type /Page /Parent " + ref(parent) +
               " /MediaBox [0 0 595 842] /Resources << /Font << /F1 " + ref(font) +
               " >> >> /Contents " + ref(content) + extra + " >>";
    };
    pdf.set(p1, page(1, a, ""));
    const int p2 = pdf.add(page(2, a, ""));
    const int link = pdf.reserve();
    const int p3 = pdf.add(page(3, b, " /Annots [" + ref(link) + "]"));
    pdf.set(link, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /P " + ref(p3) + " /Dest [" +
                      ref(p1) + " /Fit] >>");
    pdf.set(a, "<< /Type /Pages /Parent " + ref(root) + " /Kids [" + ref(p1) + " " + ref(p2) +
                   "] /Count 2 >>");
    pdf.set(b, "<< /Type /Pages /Parent " + ref(root) + " /Kids [" + ref(p3) + "] /Count 1 >>");
    pdf.set(root, "<< /Type /Pages /Kids [" + ref(a) + " " + ref(b) + "] /Count 3 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(root) + " /Extra [" + ref(p1) + " " +
                         ref(p1) + " " + ref(p2) + "] /Marks << /First " + ref(p1) + " /Second " +
                         ref(p2) + " >> >>");
    const int info = pdf.add("<< /Title (Nested) >>");
    return pdf.build(catalog, info);
}

struct Written {
    std::unique_ptr<QPDF> pdf;
    std::vector<QPDFObjectHandle> pages;
};

Written read_back(const fs::path& path) {
    Written written{load_pdf(path.string()), {}};
    written.pages = written.pdf->getAllPages();
    return written;
}

const ProgressSink kNoProgress(nullptr, "pdfsplit");

TEST(PdfPartWriterTest, KeepsDocumentDataAndSourceOrder) {
    TempDir dir;
    const std::string input = (dir / "doc.pdf").string();
    testing::write_file(
        input, split_fixtures::numbered_pdf(4, {}, {.title = "Quarterly", .with_outline = true}));
    std::vector<std::string> messages;
    const ProgressSink sink([&](const ProgressEvent& e) { messages.push_back(e.message); },
                            "pdfsplit");
    PdfSource source(input);
    const fs::path output = dir / "part.pdf";
    write_pdf_part(source, {4, 2}, output, sink);

    EXPECT_EQ(messages, std::vector<std::string>{"已生成 " + output.string()});
    EXPECT_EQ(page_texts(output), texts_of({2, 4}));
    EXPECT_TRUE(testing::qpdf_check_ok(output.string()));

    Written part = read_back(output);
    EXPECT_EQ(part.pdf->getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Quarterly");
    // Every outline item stays; those of deleted pages lose the page from their destination.
    std::vector<std::string> titles;
    for (QPDFObjectHandle item = part.pdf->getRoot().getKey("/Outlines").getKey("/First");
         item.isDictionary(); item = item.getKey("/Next")) {
        titles.push_back(item.getKey("/Title").getUTF8Value());
        QPDFObjectHandle dest = item.getKey("/Dest");
        if (titles.back() == "Page 2" || titles.back() == "Page 4") {
            ASSERT_EQ(dest.getArrayNItems(), 2) << titles.back();
            const auto& target = part.pages[titles.back() == "Page 2" ? 0 : 1];
            EXPECT_EQ(dest.getArrayItem(0).getObjGen(), target.getObjGen()) << titles.back();
        } else {
            EXPECT_EQ(dest.unparse(), "[ /Fit ]") << titles.back();
        }
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Page 1", "Page 2", "Page 3", "Page 4"}));
}

TEST(PdfPartWriterTest, RemovesReferencesAndLowersCountsUpThePageTree) {
    TempDir dir;
    const std::string input = (dir / "nested.pdf").string();
    testing::write_file(input, nested_pdf());
    PdfSource source(input);
    write_pdf_part(source, {2}, dir / "p2.pdf", kNoProgress);
    write_pdf_part(source, {3}, dir / "p3.pdf", kNoProgress);

    {
        Written part = read_back(dir / "p2.pdf");
        EXPECT_EQ(page_texts(dir / "p2.pdf"), texts_of({2}));
        QPDFObjectHandle root = part.pdf->getRoot().getKey("/Pages");
        EXPECT_EQ(root.getKey("/Count").getIntValue(), 1);
        QPDFObjectHandle a = root.getKey("/Kids").getArrayItem(0);
        QPDFObjectHandle b = root.getKey("/Kids").getArrayItem(1);
        EXPECT_EQ(a.getKey("/Count").getIntValue(), 1);
        EXPECT_EQ(a.getKey("/Kids").getArrayNItems(), 1);
        EXPECT_EQ(b.getKey("/Count").getIntValue(), 0);
        EXPECT_EQ(b.getKey("/Kids").getArrayNItems(), 0);
        // In an array only the first reference goes; the second is left to read as null.
        QPDFObjectHandle extra = part.pdf->getRoot().getKey("/Extra");
        ASSERT_EQ(extra.getArrayNItems(), 2);
        EXPECT_TRUE(extra.getArrayItem(0).isNull());
        EXPECT_EQ(extra.getArrayItem(1).getObjGen(), part.pages.at(0).getObjGen());
        QPDFObjectHandle marks = part.pdf->getRoot().getKey("/Marks");
        EXPECT_FALSE(marks.hasKey("/First"));
        EXPECT_EQ(marks.getKey("/Second").getObjGen(), part.pages.at(0).getObjGen());
        EXPECT_TRUE(testing::qpdf_check_ok((dir / "p2.pdf").string()));
    }
    {
        Written part = read_back(dir / "p3.pdf");
        EXPECT_EQ(page_texts(dir / "p3.pdf"), texts_of({3}));
        EXPECT_EQ(part.pdf->getRoot().getKey("/Pages").getKey("/Count").getIntValue(), 1);
        QPDFObjectHandle link = part.pages.at(0).getKey("/Annots").getArrayItem(0);
        EXPECT_EQ(link.getKey("/Dest").unparse(), "[ /Fit ]");
        EXPECT_EQ(link.getKey("/P").getObjGen(), part.pages.at(0).getObjGen());
        QPDFObjectHandle extra = part.pdf->getRoot().getKey("/Extra");
        ASSERT_EQ(extra.getArrayNItems(), 1);
        EXPECT_TRUE(extra.getArrayItem(0).isNull());
        EXPECT_TRUE(testing::qpdf_check_ok((dir / "p3.pdf").string()));
    }
}

TEST(PdfPartWriterTest, InheritedPageAttributesStay) {
    TempDir dir;
    const std::string input = (dir / "inherit.pdf").string();
    testing::SimplePdfOptions options;
    options.inherit_from_pages_node = true;
    testing::write_file(input, split_fixtures::numbered_pdf(3, {}, options));
    PdfSource source(input);
    write_pdf_part(source, {3}, dir / "part.pdf", kNoProgress);

    EXPECT_EQ(page_texts(dir / "part.pdf"), texts_of({3}));
    EXPECT_TRUE(testing::qpdf_check_ok((dir / "part.pdf").string()));
    Written part = read_back(dir / "part.pdf");
    QPDFPageObjectHelper page(part.pages.at(0));
    EXPECT_FALSE(part.pages.at(0).hasKey("/Rotate"));
    EXPECT_EQ(page.getAttribute("/Rotate", false).getIntValue(), 90);
    EXPECT_EQ(page.getAttribute("/MediaBox", false).unparse(), "[ 0 0 595 842 ]");
}

// Parts are cut from one loaded document and its edits undone after each; every part must come
// out byte for byte as if the source had been loaded afresh for it.
TEST(PdfPartWriterTest, EachPartIsAsIfTheSourceWereLoadedAfresh) {
    TempDir dir;
    const std::string input = (dir / "nested.pdf").string();
    testing::write_file(input, nested_pdf());
    const auto fixed_id = [](QPDFWriter& writer) { writer.setStaticID(true); };

    PdfSource shared(input);
    const std::vector<std::vector<std::uint32_t>> parts{{1}, {2, 3}, {3}, {1, 2, 3}, {2}, {1}};
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const fs::path from_shared = dir / ("shared" + std::to_string(k) + ".pdf");
        const fs::path from_fresh = dir / ("fresh" + std::to_string(k) + ".pdf");
        write_pdf_part(shared, parts[k], from_shared, kNoProgress, fixed_id);
        PdfSource fresh(input);
        write_pdf_part(fresh, parts[k], from_fresh, kNoProgress, fixed_id);
        EXPECT_EQ(testing::read_file(from_shared), testing::read_file(from_fresh)) << "part " << k;
    }
}

TEST(PdfPartWriterTest, CyclicParentChainLowersEachNodeOnce) {
    testing::PdfBuilder pdf;
    const int catalog = pdf.reserve();
    const int root = pdf.reserve();
    const int stray = pdf.reserve();
    const int other = pdf.reserve();
    const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const auto page = [&](int number, int parent) {
        const int content = pdf.add_stream(
            "", "BT /F1 12 Tf 72 700 Td (text of page " + std::to_string(number) + ") Tj ET");
        return pdf.add("<< /Type /Page /Parent " + ref(parent) +
                       " /MediaBox [0 0 595 842] /Resources << /Font << /F1 " + ref(font) +
                       " >> >> /Contents " + ref(content) + " >>");
    };
    // Page 1 names a parent outside the tree whose /Parent chain runs in a circle.
    const int p1 = page(1, stray);
    const int p2 = page(2, root);
    pdf.set(stray, "<< /Type /Pages /Kids [] /Count 5 /Parent " + ref(other) + " >>");
    pdf.set(other, "<< /Type /Pages /Kids [] /Count 7 /Parent " + ref(stray) + " >>");
    pdf.set(root, "<< /Type /Pages /Kids [" + ref(p1) + " " + ref(p2) + "] /Count 2 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(root) + " /Spare " + ref(stray) + " >>");

    TempDir dir;
    const std::string input = (dir / "cycle.pdf").string();
    testing::write_file(input, pdf.build(catalog));
    PdfSource source(input);
    write_pdf_part(source, {2}, dir / "p2.pdf", kNoProgress);
    write_pdf_part(source, {1}, dir / "p1.pdf", kNoProgress);

    // The walk never reaches the tree's root, so its /Count stays as it was: only the /Kids
    // tell the pages.
    for (const int page : {1, 2}) {
        const fs::path file = dir / ("p" + std::to_string(page) + ".pdf");
        ASSERT_EQ(read_back(file).pages.size(), 1u) << page;
        EXPECT_EQ(trim_unicode_whitespace(testing::pdftotext(file.string(), 1)),
                  texts_of({page}).front());
    }
    Written part = read_back(dir / "p2.pdf");
    QPDFObjectHandle spare = part.pdf->getRoot().getKey("/Spare");
    EXPECT_EQ(spare.getKey("/Count").getIntValue(), 4);
    EXPECT_EQ(spare.getKey("/Parent").getKey("/Count").getIntValue(), 6);
}

}  // namespace
}  // namespace kestrova

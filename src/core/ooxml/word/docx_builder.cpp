/*
 * Builds the parts of a plain Word package from the text of pages. Six of the parts are fixed
 * strings, and only word/document.xml is built. build_document_xml splits each page into
 * paragraphs at blank lines with paragraphs_of, writes each one with append_paragraph, and puts a
 * page-break paragraph between pages. Every paragraph and run repeats the font, size and line
 * spacing that the styles part already sets as defaults. build_docx_entries is the one function
 * outside the anonymous namespace.
 */
#include "core/ooxml/word/docx_builder.hpp"

#include <string_view>

#include "core/common/text.hpp"

namespace kestrova {
namespace {

// Fixed package parts, reproduced byte for byte.
constexpr std::string_view kContentTypes =
    R"xml(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
  <Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
  <Default Extension="xml" ContentType="application/xml"/>
  <Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>
  <Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>
  <Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>
  <Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>
</Types>)xml";
// The relationship ids only have to be unique within this part; gaps in the numbering are allowed.
constexpr std::string_view kPackageRels =
    R"xml(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>
  <Relationship Id="rId3" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>
  <Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>
</Relationships>)xml";
// The document refers only to its styles: it has no images, links or numbering parts.
constexpr std::string_view kDocumentRels =
    R"xml(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>)xml";
// Sizes are in half points, so 22 is 11 pt. A line of 360 with rule auto is 1.5 lines, 240 being
// single. A spacing of 60 twips is 3 pt above and below.
constexpr std::string_view kStyles = R"xml(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
  <w:docDefaults>
    <w:rPrDefault>
      <w:rPr>
        <w:rFonts w:ascii="DengXian" w:hAnsi="DengXian" w:eastAsia="DengXian"/>
        <w:sz w:val="22"/>
        <w:szCs w:val="22"/>
        <w:lang w:val="zh-CN" w:eastAsia="zh-CN"/>
      </w:rPr>
    </w:rPrDefault>
    <w:pPrDefault>
      <w:pPr>
        <w:spacing w:line="360" w:lineRule="auto" w:before="60" w:after="60"/>
      </w:pPr>
    </w:pPrDefault>
  </w:docDefaults>
  <w:style w:type="paragraph" w:default="1" w:styleId="Normal">
    <w:name w:val="Normal"/>
    <w:qFormat/>
  </w:style>
</w:styles>)xml";
constexpr std::string_view kCoreProps =
    R"xml(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties"
                   xmlns:dc="http://purl.org/dc/elements/1.1/"
                   xmlns:dcterms="http://purl.org/dc/terms/"
                   xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <dc:title>Kestrova</dc:title>
  <dc:creator>Kestrova</dc:creator>
  <cp:lastModifiedBy>Kestrova</cp:lastModifiedBy>
</cp:coreProperties>)xml";
constexpr std::string_view kAppProps = R"xml(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">
  <Application>Kestrova</Application>
</Properties>)xml";
// It omits before and after, so the default 3 pt applies. The rPr here formats the paragraph mark.
constexpr std::string_view kParagraphProps =
    R"xml(<w:pPr><w:spacing w:line="360" w:lineRule="auto"/>
                <w:rPr><w:rFonts w:ascii="DengXian" w:hAnsi="DengXian"
                w:eastAsia="DengXian"/><w:sz w:val="22"/><w:szCs w:val="22"/>
                <w:lang w:val="zh-CN" w:eastAsia="zh-CN"/></w:rPr></w:pPr>)xml";
// Opens a run up to its text, which kRunEnd closes. preserve keeps the text's leading and trailing
// spaces.
constexpr std::string_view kRunPrefix = R"xml(<w:r><w:rPr><w:rFonts w:ascii="DengXian"
                        w:hAnsi="DengXian" w:eastAsia="DengXian"/>
                        <w:sz w:val="22"/><w:szCs w:val="22"/></w:rPr>
                        <w:t xml:space="preserve">)xml";
// The page is 11906 × 16838 twips, which is 595 × 842 pt, A4. Each margin is 1440 twips, one inch.
constexpr std::string_view kSectionProps = R"xml(<w:sectPr>
        <w:pgSz w:w="11906" w:h="16838"/>
        <w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440"
                 w:header="720" w:footer="720" w:gutter="0"/>
        </w:sectPr>)xml";

constexpr std::string_view kDeclaration =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr std::string_view kDocumentOpening =
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
// A paragraph of its own, so it also leaves an empty paragraph at the top of the next page.
constexpr std::string_view kPageBreak = R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)";
constexpr std::string_view kLineBreak = "<w:r><w:br/></w:r>";
constexpr std::string_view kRunEnd = "</w:t></w:r>";
constexpr std::string_view kDocumentClosing = "</w:body></w:document>";

// Pieces between blank lines ("\n\n"), trimmed, empty ones dropped.
std::vector<std::string_view> paragraphs_of(std::string_view page) {
    // The views point into page and last only as long as it does. Example: "a\n\n\n\nb" cuts at 1
    // to give "a", then at 3 to give an empty piece that is dropped, then ends with "b".
    std::vector<std::string_view> paragraphs;
    std::size_t start = 0;
    while (true) {
        const std::size_t cut = page.find("\n\n", start);
        const std::string_view piece = trim_unicode_whitespace(page.substr(
            start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
        if (!piece.empty()) paragraphs.push_back(piece);
        if (cut == std::string_view::npos) break;
        start = cut + 2;
    }
    return paragraphs;
}

void append_paragraph(std::string& xml, std::string_view paragraph) {
    xml += "<w:p>";
    xml += kParagraphProps;
    bool first = true;
    for (const std::string_view line : split_lines(paragraph)) {
        // Every line but the first is preceded by a break, so n lines give n − 1 breaks. An empty
        // line still keeps its break, which keeps the line count.
        if (!first) xml += kLineBreak;
        first = false;
        if (line.empty()) continue;
        xml += kRunPrefix;
        // A stray control character from a broken font would make the part unreadable.
        xml += escape_xml_text(drop_xml_forbidden_chars(line));
        xml += kRunEnd;
    }
    xml += "</w:p>";
}

std::string build_document_xml(const PageText& pages) {
    std::string xml;
    xml += kDeclaration;
    xml += kDocumentOpening;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Breaks go only between pages. A page with no paragraphs still adds its break, so two
        // breaks in a row leave an empty page.
        if (i > 0) xml += kPageBreak;
        for (const std::string_view paragraph : paragraphs_of(pages[i])) {
            append_paragraph(xml, paragraph);
        }
    }
    // The section properties close the body after every page.
    xml += kSectionProps;
    xml += kDocumentClosing;
    return xml;
}

}  // namespace

// The document part is built here from the pages; the other entries are copies of the fixed parts.
std::vector<PackageEntry> build_docx_entries(const PageText& pages) {
    return {
        {"[Content_Types].xml", std::string(kContentTypes)},
        {"_rels/.rels", std::string(kPackageRels)},
        {"word/document.xml", build_document_xml(pages)},
        {"word/_rels/document.xml.rels", std::string(kDocumentRels)},
        {"word/styles.xml", std::string(kStyles)},
        {"docProps/core.xml", std::string(kCoreProps)},
        {"docProps/app.xml", std::string(kAppProps)},
    };
}

}  // namespace kestrova

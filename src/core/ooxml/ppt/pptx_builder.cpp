/*
 * Builds the text-only deck. Each page's text becomes one slide with a fixed "Slide k" title box
 * and a content box holding one paragraph per non-blank line, both at fixed positions. The package
 * is the shared fixed parts from pptx_parts, followed by a slide and relationships pair per page
 * in page order. The slide size is fixed in kPresentationEnd rather than taken from the pages, and
 * every slide uses the same relationships part.
 */
#include "core/ooxml/ppt/pptx_builder.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "core/common/text.hpp"
#include "core/ooxml/ppt/pptx_fixed_parts.hpp"

namespace kestrova {
namespace {

using namespace pptx_parts;

// Slide pieces, reproduced byte for byte.
constexpr std::string_view kPresentationEnd =
    R"xml(</p:sldIdLst><p:sldSz cx="9144000" cy="6858000"/>
        <p:notesSz cx="6858000" cy="9144000"/></p:presentation>)xml";
// Unlike the faithful deck, no r prefix is declared, because these slides carry no pictures.
constexpr std::string_view kSlideOpening =
    R"xml(<p:sld xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"
         xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">)xml";
constexpr std::string_view kGroupProps = R"xml(<p:nvGrpSpPr><p:cNvPr id="1" name=""/>
        <p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)xml";
// Ends inside <a:t>, so the slide number written next completes the title "Slide {k}" before
// kTitleEnd closes it.
constexpr std::string_view kTitlePrefix = R"xml(<p:sp><p:nvSpPr><p:cNvPr id="2" name="Title"/>
        <p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr><p:nvPr/></p:nvSpPr>
        <p:spPr><a:xfrm><a:off x="457200" y="274680"/>
        <a:ext cx="8229240" cy="1142640"/></a:xfrm>
        <a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>
        <p:txBody><a:bodyPr wrap="square" rtlCol="0" anchor="t"/>
        <a:lstStyle/>
        <a:p><a:pPr algn="l"/>
        <a:r><a:rPr lang="zh-CN" altLang="en-US" sz="2400" b="1"/>
        <a:t>Slide )xml";
// The content box sits below the title box at the same x offset and width.
constexpr std::string_view kContentOpening = R"xml(<p:sp><p:nvSpPr><p:cNvPr id="3" name="Content"/>
        <p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr><p:nvPr/></p:nvSpPr>
        <p:spPr><a:xfrm><a:off x="457200" y="1600000"/>
        <a:ext cx="8229240" cy="4900000"/></a:xfrm>
        <a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>
        <p:txBody><a:bodyPr wrap="square" rtlCol="0" anchor="t"/>
        <a:lstStyle/>)xml";
// Each line opens its own paragraph and ends inside <a:t>; kLineEnd closes it.
constexpr std::string_view kLinePrefix = R"xml(<a:p><a:pPr algn="l"/>
                    <a:r><a:rPr lang="zh-CN" altLang="en-US" sz="1600"/>
                    <a:t>)xml";

constexpr std::string_view kShapeTreeOpening = "<p:cSld><p:spTree>";
constexpr std::string_view kTitleEnd = "</a:t></a:r></a:p></p:txBody></p:sp>";
constexpr std::string_view kLineEnd = "</a:t></a:r></a:p>";
constexpr std::string_view kContentEnd = "</p:txBody></p:sp>";
constexpr std::string_view kSlideEnd = "</p:spTree></p:cSld></p:sld>";

// Slide ids must lie in 256..2147483647; counting up from the bottom keeps them unique.

// Lines without trailing white space, blank ones dropped; leading spaces stay.
std::vector<std::string_view> content_lines(std::string_view page) {
    std::vector<std::string_view> lines;
    for (const std::string_view line : split_lines(page)) {
        const std::string_view trimmed = trim_unicode_whitespace(line);
        if (trimmed.empty()) continue;
        // Keep everything before the end of the trimmed text, leading spaces included.
        lines.push_back(line.substr(
            0, static_cast<std::size_t>(trimmed.data() - line.data()) + trimmed.size()));
    }
    return lines;
}

// Slide number 'number' is used only in the title text. The content box stays empty of paragraphs
// when the page has no non-blank line.
std::string build_slide_xml(std::size_t number, std::string_view page) {
    std::string xml;
    xml += kDeclaration;
    xml += kSlideOpening;
    xml += kShapeTreeOpening;
    xml += kGroupProps;
    xml += kTitlePrefix;
    xml += std::to_string(number);
    xml += kTitleEnd;
    xml += kContentOpening;
    for (const std::string_view line : content_lines(page)) {
        xml += kLinePrefix;
        // A stray control character from a broken font would make the slide unreadable.
        xml += escape_xml_text(drop_xml_forbidden_chars(line));
        xml += kLineEnd;
    }
    xml += kContentEnd;
    xml += kSlideEnd;
    return xml;
}

}  // namespace

std::vector<PackageEntry> build_pptx_entries(const PageText& pages) {
    const std::size_t n = pages.size();
    std::string content_types(kContentTypesStart);
    std::string presentation_rels(kPresentationRelsStart);
    std::string presentation(kPresentationStart);
    append_slide_list(n, content_types, presentation_rels, presentation);
    content_types += "</Types>";
    presentation_rels += "</Relationships>";
    presentation += kPresentationEnd;

    std::vector<PackageEntry> entries = deck_entries(
        std::move(content_types), std::move(presentation_rels), std::move(presentation), 2 * n);
    for (std::size_t k = 1; k <= n; ++k) {
        const std::string number = std::to_string(k);
        // Slide k holds page k - 1, matching the numbering append_slide_list gave its override,
        // relationship and id.
        entries.push_back({"ppt/slides/slide" + number + ".xml", build_slide_xml(k, pages[k - 1])});
        entries.push_back(
            {"ppt/slides/_rels/slide" + number + ".xml.rels", std::string(kSlideRels)});
    }
    return entries;
}

}  // namespace kestrova

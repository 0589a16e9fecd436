/*
 * Holds the parts that both deck builders share, plus the two helpers that list slides. A builder
 * starts the three listing parts from kContentTypesStart, kPresentationRelsStart and
 * kPresentationStart, calls append_slide_list, and closes the parts itself. It then passes them to
 * deck_entries, which adds the fixed theme, master and layout parts. The master links the single
 * blank layout and the theme, the layout's relationships point back to the master, and each
 * slide's relationships point to that layout. Slide k is always slides/slide{k}.xml, relationship
 * rId{k}, and id kFirstSlideId + k - 1 across all three lists.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ooxml/package.hpp"

namespace kestrova::pptx_parts {

// Parts every presentation we write shares, byte for byte.
inline constexpr std::string_view kContentTypesStart =
    R"xml(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
  <Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
  <Default Extension="xml" ContentType="application/xml"/>
  <Override PartName="/ppt/presentation.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"/>
  <Override PartName="/ppt/slideMasters/slideMaster1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"/>
  <Override PartName="/ppt/slideLayouts/slideLayout1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"/>
  <Override PartName="/ppt/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/>)xml";
// Points the package root to ppt/presentation.xml, the part that lists the master and the slides.
inline constexpr std::string_view kPackageRels =
    R"xml(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="ppt/presentation.xml"/>
</Relationships>)xml";
// The master's relationship is named rIdMaster, so it cannot collide with the rId1..rIdn that
// append_slide_list gives the slides. The element is left open for those slide entries.
inline constexpr std::string_view kPresentationRelsStart =
    R"xml(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Id="rIdMaster" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster" Target="slideMasters/slideMaster1.xml"/>)xml";
// Ends with sldIdLst open. Each builder adds the slide ids and must itself close the list and
// write sldSz and notesSz.
inline constexpr std::string_view kPresentationStart =
    R"xml(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"
                xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"
                xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rIdMaster"/></p:sldMasterIdLst>
<p:sldIdLst>)xml";
// The theme is referenced only from the master's relationships (rId2 in kSlideMasterRels).
inline constexpr std::string_view kTheme =
    R"xml(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Office Theme">
  <a:themeElements>
    <a:clrScheme name="Office">
      <a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1>
      <a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1>
      <a:dk2><a:srgbClr val="1F497D"/></a:dk2>
      <a:lt2><a:srgbClr val="EEECE1"/></a:lt2>
      <a:accent1><a:srgbClr val="4F81BD"/></a:accent1>
      <a:accent2><a:srgbClr val="C0504D"/></a:accent2>
      <a:accent3><a:srgbClr val="9BBB59"/></a:accent3>
      <a:accent4><a:srgbClr val="8064A2"/></a:accent4>
      <a:accent5><a:srgbClr val="4BACC6"/></a:accent5>
      <a:accent6><a:srgbClr val="F79646"/></a:accent6>
      <a:hlink><a:srgbClr val="0000FF"/></a:hlink>
      <a:folHlink><a:srgbClr val="800080"/></a:folHlink>
    </a:clrScheme>
    <a:fontScheme name="Office">
      <a:majorFont><a:latin typeface="Calibri Light"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>
      <a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont>
    </a:fontScheme>
    <a:fmtScheme name="Office">
      <a:fillStyleLst>
        <a:solidFill><a:schemeClr val="phClr"/></a:solidFill>
        <a:solidFill><a:schemeClr val="phClr"/></a:solidFill>
        <a:solidFill><a:schemeClr val="phClr"/></a:solidFill>
      </a:fillStyleLst>
      <a:lnStyleLst>
        <a:ln w="6350" cap="flat" cmpd="sng" algn="ctr"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>
        <a:ln w="12700" cap="flat" cmpd="sng" algn="ctr"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>
        <a:ln w="19050" cap="flat" cmpd="sng" algn="ctr"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>
      </a:lnStyleLst>
      <a:effectStyleLst>
        <a:effectStyle><a:effectLst/></a:effectStyle>
        <a:effectStyle><a:effectLst/></a:effectStyle>
        <a:effectStyle><a:effectLst/></a:effectStyle>
      </a:effectStyleLst>
      <a:bgFillStyleLst>
        <a:solidFill><a:schemeClr val="phClr"/></a:solidFill>
        <a:solidFill><a:schemeClr val="phClr"/></a:solidFill>
        <a:solidFill><a:schemeClr val="phClr"/></a:solidFill>
      </a:bgFillStyleLst>
    </a:fmtScheme>
  </a:themeElements>
</a:theme>)xml";
// The master has an empty shape tree. Its clrMap maps background and text to the theme's light and
// dark colours, and its single layout id refers to rId1 in kSlideMasterRels.
inline constexpr std::string_view kSlideMaster =
    R"xml(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<p:sldMaster xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"
             xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"
             xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
  <p:cSld><p:spTree>
    <p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>
    <p:grpSpPr/>
  </p:spTree></p:cSld>
  <p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2"
            accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6"
            hlink="hlink" folHlink="folHlink"/>
  <p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst>
</p:sldMaster>)xml";
// rId1 is the layout the master lists in sldLayoutIdLst, and rId2 is the theme.
inline constexpr std::string_view kSlideMasterRels =
    R"xml(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout" Target="../slideLayouts/slideLayout1.xml"/>
  <Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme" Target="../theme/theme1.xml"/>
</Relationships>)xml";
// The one blank layout every slide uses, with an empty shape tree, so layout and master add
// nothing visible to a slide.
inline constexpr std::string_view kSlideLayout =
    R"xml(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<p:sldLayout xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"
             xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"
             type="blank" preserve="1">
  <p:cSld><p:spTree>
    <p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>
    <p:grpSpPr/>
  </p:spTree></p:cSld>
</p:sldLayout>)xml";
inline constexpr std::string_view kSlideLayoutRels =
    R"xml(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster" Target="../slideMasters/slideMaster1.xml"/>
</Relationships>)xml";
// Used unchanged for every slide of the text-only deck. The faithful deck writes its own part with
// the same rId1 and appends image relationships.
inline constexpr std::string_view kSlideRels =
    R"xml(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout" Target="../slideLayouts/slideLayout1.xml"/>
</Relationships>)xml";
// Carries no trailing newline, so the root element follows it directly on the same line.
inline constexpr std::string_view kDeclaration =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

inline constexpr std::uint64_t kFirstSlideId = 256;

// Adds slides 1..n to the three parts that list them: a content-type override, a relationship
// and a slide id each.
inline void append_slide_list(std::size_t n, std::string& content_types,
                              std::string& presentation_rels, std::string& presentation) {
    // For n = 2 this adds overrides for slide1.xml and slide2.xml, relationships rId1 and rId2,
    // and ids 256 and 257. For n = 0 the three parts get nothing, and the builder's closing tags
    // leave the slide list empty.
    for (std::size_t k = 1; k <= n; ++k) {
        const std::string number = std::to_string(k);
        content_types +=
            R"(<Override PartName="/ppt/slides/slide)" + number +
            R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/>)";
        presentation_rels +=
            R"(<Relationship Id="rId)" + number +
            R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" Target="slides/slide)" +
            number + R"(.xml"/>)";
        // Ids count up from kFirstSlideId by the slide number, so with one entry per k no two
        // slides share an id.
        presentation += R"(<p:sldId id=")" + std::to_string(kFirstSlideId + k - 1) +
                        R"(" r:id="rId)" + number + R"("/>)";
    }
}

// A deck's package up to its slides: the three parts that list the slides, then the fixed
// parts, in the order every deck we write has them. Room is kept for `more` entries.
inline std::vector<PackageEntry> deck_entries(std::string content_types,
                                              std::string presentation_rels,
                                              std::string presentation, std::size_t more) {
    std::vector<PackageEntry> entries;
    // The 9 fixed parts pushed below, plus `more`. This only reserves capacity; the vector holds
    // just the fixed parts on return.
    entries.reserve(9 + more);
    // The entries are written to the archive in this order, so the content types part always comes
    // first.
    entries.push_back({"[Content_Types].xml", std::move(content_types)});
    entries.push_back({"_rels/.rels", std::string(kPackageRels)});
    entries.push_back({"ppt/_rels/presentation.xml.rels", std::move(presentation_rels)});
    entries.push_back({"ppt/presentation.xml", std::move(presentation)});
    entries.push_back({"ppt/theme/theme1.xml", std::string(kTheme)});
    entries.push_back({"ppt/slideMasters/slideMaster1.xml", std::string(kSlideMaster)});
    entries.push_back(
        {"ppt/slideMasters/_rels/slideMaster1.xml.rels", std::string(kSlideMasterRels)});
    entries.push_back({"ppt/slideLayouts/slideLayout1.xml", std::string(kSlideLayout)});
    entries.push_back(
        {"ppt/slideLayouts/_rels/slideLayout1.xml.rels", std::string(kSlideLayoutRels)});
    return entries;
}

}  // namespace kestrova::pptx_parts

#pragma once

#include <qpdf/QPDFObjectHandle.hh>
#include <vector>

namespace kestrova {

// Pages copied into another document one at a time lose references to pages copied after
// them: the library puts null where a page it has not copied yet is referred to (link
// destinations, annotations' /P). Given the source pages and their copies in the same order,
// this walks both object graphs side by side and points every such reference at the copy of
// the page it names, so links between pages of one input survive the merge.
void relink_copied_pages(const std::vector<QPDFObjectHandle>& source_pages,
                         const std::vector<QPDFObjectHandle>& copied_pages);

}  // namespace kestrova

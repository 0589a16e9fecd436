/*
 * Builds, for each page, the page-tree nodes reached by following /Parent upward. Nodes met from
 * several pages share one record: node_ids hands out ids, and page_index flags a node that is
 * itself a page. seen is cleared per page, so a repeat ends only that chain.
 */
#include "core/split_merge/page_ancestry.hpp"

#include <unordered_map>
#include <unordered_set>

#include "core/split_merge/objgen_hash.hpp"

namespace kestrova {

PageAncestry::PageAncestry(const std::vector<QPDFObjectHandle>& pages) : chains_(pages.size()) {
    std::unordered_map<QPDFObjGen, std::size_t, ObjGenHash> page_index;
    for (std::size_t i = 0; i < pages.size(); ++i) page_index.emplace(pages[i].getObjGen(), i);
    std::unordered_map<QPDFObjGen, std::size_t, ObjGenHash> node_ids;
    std::unordered_set<QPDFObjGen, ObjGenHash> seen;

    for (std::size_t page = 0; page < pages.size(); ++page) {
        QPDFObjectHandle current = pages[page];
        // A page that is not a dictionary keeps an empty chain.
        if (!current.isDictionary()) continue;
        seen.clear();
        seen.insert(current.getObjGen());
        while (true) {
            QPDFObjectHandle parent = current.getKey("/Parent");
            // A missing or direct /Parent ends the chain.
            if (!parent.isIndirect()) break;
            const QPDFObjGen og = parent.getObjGen();
            if (!seen.insert(og).second || !parent.isDictionary()) break;
            // When another page's chain already reached this node, emplace returns its existing
            // id, so a shared ancestor gets only one Node.
            auto [it, added] = node_ids.emplace(og, nodes_.size());
            if (added) {
                const auto as_page = page_index.find(og);
                nodes_.push_back({parent, as_page == page_index.end() ? kNotAPage : as_page->second,
                                  parent.getKey("/Count").isInteger()});
            }
            chains_[page].push_back(it->second);
            current = parent;
        }
    }
}

}  // namespace kestrova

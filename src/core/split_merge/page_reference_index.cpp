/*
 * Walks every object reachable from the trailer, using an explicit stack, and records for each
 * page the dictionary entries and arrays holding an indirect reference to it. visited lets each
 * indirect object in once; direct arrays and dictionaries are pushed as they are met, and streams
 * are read through their dictionaries. An array is kept only if it refers to some page, together
 * with its items as loaded.
 */
#include "core/split_merge/page_reference_index.hpp"

#include <unordered_map>
#include <unordered_set>

#include "core/split_merge/objgen_hash.hpp"

namespace kestrova {

PageReferenceIndex::PageReferenceIndex(QPDF& pdf, const std::vector<QPDFObjectHandle>& pages)
    : arrays_of_(pages.size()), entries_of_(pages.size()) {
    std::unordered_map<QPDFObjGen, std::size_t, ObjGenHash> page_index;
    for (std::size_t i = 0; i < pages.size(); ++i) page_index.emplace(pages[i].getObjGen(), i);
    // Only indirect references count, matched by object id; the result points at the index stored
    // in page_index.
    const auto page_of = [&](QPDFObjectHandle& object) -> const std::size_t* {
        if (!object.isIndirect()) return nullptr;
        const auto it = page_index.find(object.getObjGen());
        return it == page_index.end() ? nullptr : &it->second;
    };

    std::unordered_set<QPDFObjGen, ObjGenHash> visited;
    std::vector<QPDFObjectHandle> pending{pdf.getTrailer()};
    const auto follow = [&](QPDFObjectHandle& child) {
        if (child.isIndirect()) {
            if (visited.insert(child.getObjGen()).second) pending.push_back(child);
        } else if (child.isArray() || child.isDictionary()) {
            pending.push_back(child);
        }
    };

    // Serial number of the last array seen referring to each page, to spot first references.
    std::vector<std::size_t> last_array_serial(pages.size(), 0);
    std::size_t array_serial = 0;
    while (!pending.empty()) {
        QPDFObjectHandle node = std::move(pending.back());
        pending.pop_back();
        if (node.isStream()) node = node.getDict();
        if (node.isArray()) {
            // A fresh serial per array makes a page's first slot here see a stale serial. In [P,
            // Q, P], positions 0 and 1 are first references and position 2 is not.
            ++array_serial;
            IndexedArray indexed{node, node.getArrayAsVector(), {}};
            for (std::size_t position = 0; position < indexed.items.size(); ++position) {
                QPDFObjectHandle& item = indexed.items[position];
                if (const std::size_t* page = page_of(item)) {
                    const bool first = last_array_serial[*page] != array_serial;
                    last_array_serial[*page] = array_serial;
                    // arrays_.size() is the id this array receives at the push below; an array
                    // with a first reference always has slots, so it is always pushed.
                    if (first) arrays_of_[*page].push_back(arrays_.size());
                    indexed.slots.push_back({position, *page, first});
                }
                follow(item);
            }
            if (!indexed.slots.empty()) arrays_.push_back(std::move(indexed));
        } else if (node.isDictionary()) {
            for (auto [key, value] : node.ditems()) {
                if (const std::size_t* page = page_of(value)) {
                    entries_of_[*page].push_back({node, key});
                }
                follow(value);
            }
        }
    }
}

}  // namespace kestrova

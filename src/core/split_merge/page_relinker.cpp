/*
 * Walks source objects and their copies side by side, starting from each page pair, and replaces
 * any slot in the copy whose source counterpart refers to a source page with that page's copy.
 * copy_of_page maps source page ids to copies, and seen lets each indirect source object be walked
 * only once. Dictionaries are matched by key and arrays by position, up to the shorter length.
 */
#include "core/split_merge/page_relinker.hpp"

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/split_merge/objgen_hash.hpp"

namespace kestrova {
namespace {

struct Pair {
    QPDFObjectHandle source;
    QPDFObjectHandle copy;
    bool page = false;  // a page itself: its /Parent is not followed
};

}  // namespace

void relink_copied_pages(const std::vector<QPDFObjectHandle>& source_pages,
                         const std::vector<QPDFObjectHandle>& copied_pages) {
    std::unordered_map<QPDFObjGen, QPDFObjectHandle, ObjGenHash> copy_of_page;
    std::vector<Pair> pending;
    // Pages beyond the shorter of the two lists are ignored.
    for (std::size_t i = 0; i < source_pages.size() && i < copied_pages.size(); ++i) {
        copy_of_page.emplace(source_pages[i].getObjGen(), copied_pages[i]);
        pending.push_back({source_pages[i], copied_pages[i], true});
    }
    std::unordered_set<QPDFObjGen, ObjGenHash> seen;
    for (const Pair& page : pending) seen.insert(page.source.getObjGen());

    // The replacement for a slot that holds a reference to a source page, if it does.
    const auto page_copy = [&](QPDFObjectHandle item) -> const QPDFObjectHandle* {
        if (!item.isIndirect()) return nullptr;
        const auto it = copy_of_page.find(item.getObjGen());
        return it == copy_of_page.end() ? nullptr : &it->second;
    };
    // Whether a slot's object still needs walking; each indirect object is walked once.
    const auto first_visit = [&](QPDFObjectHandle item) {
        // Scalars hold no references. Direct containers have no id, so they are always walked.
        if (!item.isDictionary() && !item.isArray() && !item.isStream()) return false;
        return !item.isIndirect() || seen.insert(item.getObjGen()).second;
    };

    // An explicit stack: object graphs can be far deeper than the call stack.
    while (!pending.empty()) {
        Pair pair = std::move(pending.back());
        pending.pop_back();
        QPDFObjectHandle source = pair.source.isStream() ? pair.source.getDict() : pair.source;
        QPDFObjectHandle copy = pair.copy.isStream() ? pair.copy.getDict() : pair.copy;
        if (source.isDictionary() && copy.isDictionary()) {
            for (const std::string& key : source.getKeys()) {
                // A page's /Parent leads into the page tree rather than into the page's own
                // content.
                if (pair.page && key == "/Parent") continue;
                QPDFObjectHandle item = source.getKey(key);
                if (const QPDFObjectHandle* target = page_copy(item)) {
                    copy.replaceKey(key, *target);
                } else if (first_visit(item)) {
                    // The pushed pair's page flag stays false, so the /Parent of nested objects
                    // such as annotations is still followed.
                    pending.push_back({item, copy.getKey(key)});
                }
            }
        } else if (source.isArray() && copy.isArray()) {
            // min keeps the indices valid in both arrays if their lengths differ.
            const int n = std::min(source.getArrayNItems(), copy.getArrayNItems());
            for (int i = 0; i < n; ++i) {
                QPDFObjectHandle item = source.getArrayItem(i);
                if (const QPDFObjectHandle* target = page_copy(item)) {
                    // A source /Dest of [page3 /Fit] whose copy holds null at position 0 gets the
                    // copy of page 3 there.
                    copy.setArrayItem(i, *target);
                } else if (first_visit(item)) {
                    pending.push_back({item, copy.getArrayItem(i)});
                }
            }
        }
    }
}

}  // namespace kestrova

#pragma once

#include <cstddef>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <string>
#include <vector>

namespace kestrova {

// Every place, among the objects reachable from the trailer, that refers to one of the pages:
// the arrays holding a reference to it and the dictionary entries whose value is one. Found in
// one walk over the document as loaded, so deleting pages needs no walk of its own.
class PageReferenceIndex {
  public:
    // A reference to a page inside an array; first marks the array's first one to that page.
    struct PageSlot {
        std::size_t position;
        std::size_t page;
        bool first;
    };
    struct IndexedArray {
        QPDFObjectHandle array;
        std::vector<QPDFObjectHandle> items;  // as loaded
        std::vector<PageSlot> slots;
    };
    struct DictEntry {
        QPDFObjectHandle dictionary;
        std::string key;
    };

    // pages: the page objects in page order; page i below is pages[i].
    PageReferenceIndex(QPDF& pdf, const std::vector<QPDFObjectHandle>& pages);

    // Ids of the arrays that refer to page i, each once.
    const std::vector<std::size_t>& arrays_of(std::size_t page) const { return arrays_of_[page]; }
    const std::vector<DictEntry>& entries_of(std::size_t page) const { return entries_of_[page]; }
    IndexedArray& array(std::size_t id) { return arrays_[id]; }
    std::size_t array_count() const { return arrays_.size(); }

  private:
    std::vector<IndexedArray> arrays_;
    std::vector<std::vector<std::size_t>> arrays_of_;
    std::vector<std::vector<DictEntry>> entries_of_;
};

}  // namespace kestrova

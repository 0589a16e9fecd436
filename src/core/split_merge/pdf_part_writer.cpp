#include "core/split_merge/pdf_part_writer.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <qpdf/QPDFObjectHandle.hh>
#include <system_error>

#include "core/common/conversion_error.hpp"
#include "core/common/file_handle.hpp"
#include "core/common/files.hpp"
#include "core/common/qpdf_io.hpp"

namespace kestrova {
namespace {

// The edits that delete pages from the source, kept so they can be undone: the destructor puts
// every changed entry back, in reverse order, so the next part starts from the source as loaded.
class PageDeletion {
  public:
    // intact is cleared when the edits cannot all be undone.
    PageDeletion(QPDF& pdf, std::vector<QPDFObjGen>& null_objects, bool& intact)
        : pdf_(pdf), null_objects_(null_objects), intact_(intact) {}
    PageDeletion(const PageDeletion&) = delete;
    PageDeletion& operator=(const PageDeletion&) = delete;

    ~PageDeletion() {
        try {
            for (auto it = swaps_.rbegin(); it != swaps_.rend(); ++it) {
                pdf_.swapObjects(it->first, it->second);
            }
            for (auto it = arrays_.rbegin(); it != arrays_.rend(); ++it) {
                it->first.setArrayFromVector(*it->second);
            }
            for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
                it->dictionary.replaceKey(it->key, it->value);
            }
            for (auto it = counts_.rbegin(); it != counts_.rend(); ++it) {
                it->first.replaceKey("/Count", it->second);
            }
        } catch (...) {
            intact_ = false;
        }
    }

    // deleted: indices of the pages to delete, ascending.
    void apply(const std::vector<std::size_t>& deleted, const std::vector<QPDFObjectHandle>& pages,
               PageReferenceIndex& references, PageAncestry& ancestry) {
        step_of_page_.assign(pages.size(), kKept);
        for (std::size_t step = 0; step < deleted.size(); ++step)
            step_of_page_[deleted[step]] = step;

        // Counts first: they are read through the /Parent entries the removals below take away.
        lower_ancestor_counts(deleted, ancestry);
        for (const std::size_t page : deleted) {
            for (const auto& entry : references.entries_of(page)) remove_entry(entry);
        }
        remove_from_arrays(deleted, references);
        // A page that an array still refers to (it held the page twice) must read as gone.
        for (const std::size_t page : still_referenced_) {
            if (null_objects_.size() <= swaps_.size()) {
                null_objects_.push_back(
                    pdf_.makeIndirectObject(QPDFObjectHandle::newNull()).getObjGen());
            }
            const QPDFObjGen stand_in = null_objects_[swaps_.size()];
            pdf_.swapObjects(pages[page].getObjGen(), stand_in);
            swaps_.emplace_back(pages[page].getObjGen(), stand_in);
        }
        // Rebuilt for every part; restoring the tree afterwards leaves it stale until then.
        pdf_.updateAllPagesCache();
    }

  private:
    static constexpr std::size_t kKept = std::numeric_limits<std::size_t>::max();

    struct SavedEntry {
        QPDFObjectHandle dictionary;
        std::string key;
        QPDFObjectHandle value;
    };

    // Deleting the pages one after the other in page order lowers the integer /Count of each
    // node above a page by one, up to a node that is itself a page deleted by then. The same
    // total is applied here in one write per node.
    void lower_ancestor_counts(const std::vector<std::size_t>& deleted, PageAncestry& ancestry) {
        std::vector<std::uint64_t> lowered(ancestry.node_count(), 0);
        std::vector<std::size_t> touched;
        for (std::size_t step = 0; step < deleted.size(); ++step) {
            for (const std::size_t id : ancestry.chain_of(deleted[step])) {
                const PageAncestry::Node& node = ancestry.node(id);
                if (node.page != PageAncestry::kNotAPage && step_of_page_[node.page] <= step) break;
                if (!node.integer_count) continue;
                if (lowered[id]++ == 0) touched.push_back(id);
            }
        }
        for (const std::size_t id : touched) {
            QPDFObjectHandle& object = ancestry.node(id).object;
            QPDFObjectHandle count = object.getKey("/Count");
            const long long value = count.getIntValue();
            // Each step stops at the smallest value instead of overflowing.
            constexpr long long kMin = std::numeric_limits<long long>::min();
            const std::uint64_t room =
                static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(kMin);
            const long long lowered_value =
                lowered[id] >= room ? kMin : value - static_cast<long long>(lowered[id]);
            counts_.emplace_back(object, count);
            object.replaceKey("/Count", QPDFObjectHandle::newInteger(lowered_value));
        }
    }

    void remove_entry(const PageReferenceIndex::DictEntry& entry) {
        QPDFObjectHandle dictionary = entry.dictionary;
        if (!dictionary.hasKey(entry.key)) return;
        entries_.push_back({dictionary, entry.key, dictionary.getKey(entry.key)});
        dictionary.removeKey(entry.key);
    }

    // In each array the first reference to each deleted page goes. Removing the first reference
    // to one page does not change which is the first to another, so one pass per array does.
    void remove_from_arrays(const std::vector<std::size_t>& deleted,
                            PageReferenceIndex& references) {
        std::vector<bool> touched(references.array_count(), false);
        std::vector<std::size_t> ids;
        for (const std::size_t page : deleted) {
            for (const std::size_t id : references.arrays_of(page)) {
                if (!touched[id]) ids.push_back(id);
                touched[id] = true;
            }
        }
        std::vector<bool> dropped;
        for (const std::size_t id : ids) {
            PageReferenceIndex::IndexedArray& indexed = references.array(id);
            dropped.assign(indexed.items.size(), false);
            for (const auto& slot : indexed.slots) {
                if (step_of_page_[slot.page] == kKept) continue;
                if (slot.first) {
                    dropped[slot.position] = true;
                } else {
                    still_referenced_.push_back(slot.page);
                }
            }
            std::vector<QPDFObjectHandle> kept;
            kept.reserve(indexed.items.size());
            for (std::size_t i = 0; i < indexed.items.size(); ++i) {
                if (!dropped[i]) kept.push_back(indexed.items[i]);
            }
            indexed.array.setArrayFromVector(kept);
            arrays_.emplace_back(indexed.array, &indexed.items);
        }
        std::sort(still_referenced_.begin(), still_referenced_.end());
        still_referenced_.erase(std::unique(still_referenced_.begin(), still_referenced_.end()),
                                still_referenced_.end());
    }

    QPDF& pdf_;
    std::vector<QPDFObjGen>& null_objects_;
    bool& intact_;
    std::vector<std::size_t> step_of_page_;
    std::vector<std::size_t> still_referenced_;
    std::vector<std::pair<QPDFObjectHandle, QPDFObjectHandle>> counts_;
    std::vector<std::pair<QPDFObjectHandle, const std::vector<QPDFObjectHandle>*>> arrays_;
    std::vector<SavedEntry> entries_;
    std::vector<std::pair<QPDFObjGen, QPDFObjGen>> swaps_;
};

}  // namespace

PdfSource::PdfSource(std::string path, std::string password)
    : path_(std::move(path)), password_(std::move(password)), bytes_(read_whole_file(path_)) {
    parse();
}

void PdfSource::parse() {
    references_.reset();
    ancestry_.reset();
    null_objects_.clear();
    pages_.clear();
    pdf_ = load_pdf_from_memory(path_, bytes_, password_);
    pages_ = pdf_->getAllPages();
    intact_ = true;
}

PdfSource::~PdfSource() = default;

void write_pdf_part(PdfSource& source, const std::vector<std::uint32_t>& keep,
                    const std::filesystem::path& output, const ProgressSink& sink,
                    const std::function<void(QPDFWriter&)>& configure) {
    // Edits that could not be undone leave a document no part may be made from.
    if (!source.intact_) source.parse();
    const std::vector<QPDFObjectHandle>& pages = source.pages_;
    if (pages.empty()) throw ConversionError("PDF 没有可拆分的页面");
    std::vector<bool> kept(pages.size(), false);
    for (const std::uint32_t page : keep) {
        if (page >= 1 && page <= pages.size()) kept[page - 1] = true;
    }
    std::vector<std::size_t> deleted;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (!kept[i]) deleted.push_back(i);
    }

    // Undone when it goes out of scope, once the part is written (or has failed).
    std::optional<PageDeletion> deletion;
    if (deleted.empty()) {
        // The page cache may still list the pages of the previous part.
        source.pdf_->updateAllPagesCache();
    } else {
        if (!source.references_) {
            source.references_ = std::make_unique<PageReferenceIndex>(*source.pdf_, pages);
            source.ancestry_ = std::make_unique<PageAncestry>(pages);
        }
        deletion.emplace(*source.pdf_, source.null_objects_, source.intact_);
        deletion->apply(deleted, pages, *source.references_, *source.ancestry_);
    }
    save_pdf(*source.pdf_, output, configure);
    sink.report(100, "已生成 " + path_to_utf8(output));
}

}  // namespace kestrova

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <vector>

#include "core/split_merge/page_ancestry.hpp"
#include "core/split_merge/page_reference_index.hpp"
#include "service/progress.hpp"

namespace kestrova {

// The document being split, read and parsed once. Each part is made by deleting pages from it
// and undoing that once the part is written, so every part starts from the source as loaded.
class PdfSource {
  public:
    // Reads the whole file (a failure throws the OS description) and parses it (a failure
    // throws the reader's own description). An encrypted file is opened with the password.
    explicit PdfSource(std::string path, std::string password = {});
    PdfSource(const PdfSource&) = delete;
    PdfSource& operator=(const PdfSource&) = delete;
    ~PdfSource();

    std::size_t page_count() const { return pages_.size(); }
    // The page objects as loaded; valid until the first part is written.
    const std::vector<QPDFObjectHandle>& pages() const { return pages_; }

  private:
    friend void write_pdf_part(PdfSource& source, const std::vector<std::uint32_t>& keep,
                               const std::filesystem::path& output, const ProgressSink& sink,
                               const std::function<void(QPDFWriter&)>& configure);

    void parse();

    std::string path_;
    std::string password_;
    std::string bytes_;  // the parsed document reads these in place
    std::unique_ptr<QPDF> pdf_;
    std::vector<QPDFObjectHandle> pages_;
    // Built when the first part is written, from the document as loaded.
    std::unique_ptr<PageReferenceIndex> references_;
    std::unique_ptr<PageAncestry> ancestry_;
    std::vector<QPDFObjGen> null_objects_;  // stand-ins for pages that must read as gone
    bool intact_ = true;                    // false when a part's edits could not be undone
};

// Writes the pages `keep` (1-based numbers) of the source to output as a PDF of their own, in
// source order. Every other page is deleted: references to it are removed (in an array the
// first one, in a dictionary every entry), the page tree counts above it are lowered, and
// whatever is no longer reachable is not written. Document-level data such as the information
// dictionary, outlines and names stays as far as it is still referenced. Reports progress 100
// with "已生成 {path}". configure may set writer options.
void write_pdf_part(PdfSource& source, const std::vector<std::uint32_t>& keep,
                    const std::filesystem::path& output, const ProgressSink& sink,
                    const std::function<void(QPDFWriter&)>& configure = {});

}  // namespace kestrova

#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "core/layout/page_layout.hpp"

struct lxw_workbook;
struct lxw_format;

namespace kestrova {

// A workbook that keeps each page's tables on their grid: one sheet per page ("Page{k}"),
// tables as blocks of typed cells with merged ranges, borders, bold and shading as drawn and
// column widths and row heights from the page; text outside tables in column A in reading
// order, an empty row between a table and what surrounds it.
class FaithfulWorkbook {
  public:
    // Nothing reaches the path before save().
    explicit FaithfulWorkbook(const std::filesystem::path& output);
    ~FaithfulWorkbook();
    FaithfulWorkbook(const FaithfulWorkbook&) = delete;
    FaithfulWorkbook& operator=(const FaithfulWorkbook&) = delete;

    void add_page(const layout::PageLayout& page);
    // Throws ConversionError with the XLSX writer's own error text.
    void save();

  private:
    // bold, top, bottom, left, right (the writer's border styles), wrap, shading (-1: none),
    // number format
    using FormatKey = std::tuple<bool, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, bool,
                                 long, std::string>;
    lxw_format* format(const FormatKey& key);

    struct WorkbookFree {
        void operator()(lxw_workbook* workbook) const;
    };
    std::unique_ptr<lxw_workbook, WorkbookFree> workbook_;
    std::map<FormatKey, lxw_format*> formats_;  // owned by the workbook
    int pages_ = 0;
};

}  // namespace kestrova

#pragma once

#include <filesystem>
#include <string>

#include "core/page_text/page_text.hpp"
#include "service/convert_request.hpp"
#include "service/progress.hpp"

namespace kestrova {

ConvertResult run_pdf2excel(const ConvertRequest& request, const std::string& task_id,
                            const ProgressSink& sink);

// One sheet "Page{k}" per page, one row per non-blank line, text cells only; reports
// "writing sheet {k}/{n}" per sheet. Nothing reaches the path before the final save.
// Throws ConversionError with the XLSX writer's own error text.
void write_page_workbook(const PageText& pages, const std::filesystem::path& output,
                         const ProgressSink& sink);

}  // namespace kestrova

#pragma once

#include <filesystem>

#include "core/page_text/page_text.hpp"
#include "core/pdf/pdf_document.hpp"
#include "service/progress.hpp"

namespace kestrova {

// Sets the page texts again as plain lines on A4 pages: at most 16 source lines per PDF
// page, 10 pt in the given standard font. Reports "writing page {i}/{n}" after each entry.
// Throws ConversionError (or the generator's own exception) when the file cannot be written.
void write_text_pdf(const PageText& pages, const std::filesystem::path& output, StandardFont font,
                    const ProgressSink& sink);

}  // namespace kestrova

#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <string_view>

namespace kestrova {

// Loads a PDF with warnings collected rather than printed, opening an encrypted one with the
// password when one is given. A failure throws the reader's own description (QPDF's exception
// text; "invalid password" for a missing or wrong one).
std::unique_ptr<QPDF> load_pdf(const std::string& path, const std::string& password = {});
std::unique_ptr<QPDF> load_pdf_from_memory(std::string_view description, std::string_view bytes,
                                           const std::string& password = {});

// Writes the document through a buffered writer to a temporary file that then replaces the
// output (see write_output_atomically).
// A failure to create, write or flush throws the OS description alone; configure may set
// writer options before the write starts.
void save_pdf(QPDF& pdf, const std::filesystem::path& output,
              const std::function<void(QPDFWriter&)>& configure = {});

}  // namespace kestrova

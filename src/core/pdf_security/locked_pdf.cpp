/*
 * Opens a PDF with a password and turns only the reader's wrong-password error into a
 * ConversionError; every other error is rethrown unchanged.
 */
#include "core/pdf_security/locked_pdf.hpp"

#include <qpdf/QPDFExc.hh>

#include "core/common/conversion_error.hpp"
#include "core/common/qpdf_io.hpp"

namespace kestrova {

std::unique_ptr<QPDF> open_pdf_with_password(const std::string& path, const std::string& password) {
    try {
        return load_pdf(path, password);
    } catch (const QPDFExc& error) {
        if (error.getErrorCode() != qpdf_e_password) throw;
        throw ConversionError(password.empty() ? "该 PDF 需要打开密码" : "密码不正确");
    }
}

}  // namespace kestrova

#pragma once

#include <memory>
#include <qpdf/QPDF.hh>
#include <string>

namespace kestrova {

// Opens a PDF with the password given (empty: none). A document that will not open with it
// fails with a message of our own, which never repeats the password: "该 PDF 需要打开密码" when
// none was given, "密码不正确" otherwise. Other failures pass the reader's own description.
std::unique_ptr<QPDF> open_pdf_with_password(const std::string& path, const std::string& password);

}  // namespace kestrova

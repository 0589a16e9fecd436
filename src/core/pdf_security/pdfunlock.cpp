/*
 * Removes the encryption from a PDF. The given password, which may be empty, opens the file, and a
 * file that is not encrypted is refused. A file that opened only because it needs no open password
 * must also have its permissions password given. The copy is then written without encryption.
 */
#include "core/pdf_security/pdfunlock.hpp"

#include <filesystem>
#include <qpdf/QPDFWriter.hh>
#include <string>

#include "core/common/conversion_error.hpp"
#include "core/common/files.hpp"
#include "core/common/output_names.hpp"
#include "core/common/qpdf_io.hpp"
#include "core/pdf_security/locked_pdf.hpp"

namespace kestrova {

ConvertResult run_pdfunlock(const ConvertRequest& request, const std::string& /*task_id*/,
                            const ProgressSink& sink) {
    const std::string& input = require_first_input(request, kChineseInputMessages);
    const std::string password = option_string(request, "password").value_or("");

    sink.report(10, "正在读取 PDF");
    const std::unique_ptr<QPDF> pdf = open_pdf_with_password(input, password);
    if (!pdf->isEncrypted()) throw ConversionError("该 PDF 没有设置密码");
    // A document anyone can open keeps its restrictions unless its permissions password is given.
    if (!pdf->userPasswordMatched() || password.empty()) {
        if (!pdf->ownerPasswordMatched()) {
            throw ConversionError(password.empty() ? "该 PDF 设有权限密码，请填写权限密码"
                                                   : "密码不正确");
        }
    }
    const std::filesystem::path out_dir(request.outputDir);
    ensure_output_dir(out_dir);
    const std::filesystem::path output =
        out_dir / (output_stem(request, input, "document") + "_unlocked.pdf");

    sink.report(50, "正在解除密码");
    // Turning off preserved encryption makes the writer save the copy unencrypted.
    save_pdf(*pdf, output, [](QPDFWriter& writer) { writer.setPreserveEncryption(false); });
    return ConvertResult{{path_to_utf8(output)}, "已解除密码：" + output.filename().string()};
}

}  // namespace kestrova

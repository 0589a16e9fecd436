/*
 * Writes an AES-256 encrypted copy of a PDF. The request must give an open password, a permissions
 * password or both, and the permissions option chooses between everything allowed, printing only,
 * or nothing. The input is opened with no password, so a file that already needs one is refused.
 * Without a permissions password, a random one takes its place, and the log warns that the
 * restrictions cannot be lifted.
 */
#include "core/pdf_security/pdfprotect.hpp"

#include <filesystem>
#include <optional>
#include <qpdf/QPDFWriter.hh>
#include <random>
#include <string>

#include "core/common/conversion_error.hpp"
#include "core/common/files.hpp"
#include "core/common/output_names.hpp"
#include "core/common/qpdf_io.hpp"
#include "core/pdf_security/locked_pdf.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

struct Permissions {
    bool print = true;
    bool copy = true;
    bool modify = true;
    // The phrase that the log uses to describe the chosen permissions.
    const char* words = "允许打印、复制与修改";
};

Permissions permissions(const ConvertRequest& request) {
    const std::optional<std::string> choice = option_string(request, "permissions");
    if (choice == "print") return {true, false, false, "仅允许打印"};
    if (choice == "none") return {false, false, false, "禁止打印、复制与修改"};
    // A missing or unrecognised choice allows printing, copying and modifying.
    return {};
}

// Without a permissions password of the user's, one nobody knows keeps the restrictions from
// being lifted by the open password.
std::string unknown_password() {
    std::random_device source;
    std::string password;
    // The 32 letters a–z come from random_device; the password is used only for the writer and
    // never reaches the log or the result.
    for (int i = 0; i < 32; ++i) password += static_cast<char>('a' + source() % 26);
    return password;
}

}  // namespace

ConvertResult run_pdfprotect(const ConvertRequest& request, const std::string& /*task_id*/,
                             const ProgressSink& sink) {
    const std::string& input = require_first_input(request, kChineseInputMessages);
    const std::string user = option_string(request, "user_password").value_or("");
    const std::string owner = option_string(request, "owner_password").value_or("");
    if (user.empty() && owner.empty()) throw ConversionError("请至少设置打开密码或权限密码");
    const Permissions allowed = permissions(request);

    sink.report(10, "正在读取 PDF");
    std::unique_ptr<QPDF> pdf;
    try {
        // open_pdf_with_password throws ConversionError only for a password failure, so a damaged
        // file still fails with the reader's own error.
        pdf = open_pdf_with_password(input, "");
    } catch (const ConversionError&) {
        throw ConversionError("该 PDF 已设置打开密码，请先解除密码");
    }
    const fs::path out_dir(request.outputDir);
    ensure_output_dir(out_dir);
    const fs::path output = out_dir / (output_stem(request, input, "document") + "_protected.pdf");

    sink.report(50, "正在加密");
    const std::string owner_used = owner.empty() ? unknown_password() : owner;
    save_pdf(*pdf, output, [&](QPDFWriter& writer) {
        // The modify choice governs assembly, annotation, form filling and other changes together;
        // printing is either full or none, and accessibility is always allowed.
        writer.setR6EncryptionParameters(
            user.c_str(), owner_used.c_str(), /*allow_accessibility=*/true, allowed.copy,
            /*allow_assemble=*/allowed.modify, /*allow_annotate_and_form=*/allowed.modify,
            /*allow_form_filling=*/allowed.modify, /*allow_modify_other=*/allowed.modify,
            allowed.print ? qpdf_r3p_full : qpdf_r3p_none, /*encrypt_metadata_aes=*/true);
    });
    std::string log = "已加密（AES-256）：" + output.filename().string() + "\n";
    log += user.empty() ? "打开无需密码" : "打开需要密码";
    log += "；" + std::string(allowed.words);
    if (owner.empty()) log += "；未设权限密码，权限限制无法解除";
    return ConvertResult{{path_to_utf8(output)}, std::move(log)};
}

}  // namespace kestrova

/*
 * Converts an office document to PDF by running LibreOffice headless inside a temporary work
 * folder that holds its own profile, an output folder and a log file. convert_office_to_pdf
 * resolves the input and output names and finds the program on PATH. It runs the program under a
 * time limit and the sink's cancel flag, checks how it ended, then looks for the PDF it wrote and
 * counts that PDF's pages. The PDF is copied to the output name through write_output_atomically. A
 * missing PDF, or one whose pages cannot be read, becomes a ConversionError that carries the log's
 * last meaningful line; run_office2pdf is the same call with kOfficeTimeLimit.
 */
#include "core/office2pdf/office2pdf.hpp"

#include <filesystem>
#include <optional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/common/atomic_output.hpp"
#include "core/common/conversion_error.hpp"
#include "core/common/file_handle.hpp"
#include "core/common/files.hpp"
#include "core/common/output_names.hpp"
#include "core/common/process.hpp"
#include "core/common/qpdf_io.hpp"
#include "core/common/temp_folder.hpp"
#include "core/common/text.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Looked up on PATH before any work folder is made, so a missing program fails with
// kMissingProgram and nothing is left behind.
constexpr std::string_view kProgram = "soffice";
constexpr const char* kMissingProgram =
    "未找到 LibreOffice，无法将 Office 文档转为 PDF。请先安装 libreoffice 软件包"
    "（如 sudo apt install libreoffice），再重试";

// A file URL for the profile folder: every byte but the unreserved ones and '/' is escaped.
std::string file_url(const fs::path& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path.native()) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || c == '/' || c == '-' || c == '_' ||
                           c == '.' || c == '~';
        if (plain) {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0xF];
        }
    }
    return url;
}

// The last line the program wrote that says something, to name why it made no PDF.
std::string last_log_line(const fs::path& log) {
    // A read failure is ignored through ec and yields empty text, so the result is an empty string
    // and the caller adds no reason.
    std::error_code ec;
    const std::string text = read_whole_file(log, ec);
    std::string last;
    for (const std::string_view line : split_lines(text)) {
        const std::string_view trimmed = trim_unicode_whitespace(line);
        // Blank lines and lines that are not valid UTF-8 are skipped, so the reason placed in the
        // message is always valid text; later lines overwrite earlier ones.
        if (!trimmed.empty() && is_valid_utf8(trimmed)) last = trimmed;
    }
    return last;
}

// The one PDF the program wrote into its output folder.
std::optional<fs::path> written_pdf(const fs::path& folder) {
    // An unreadable folder leaves the loop empty and gives nullopt. Otherwise the first regular
    // ".pdf" file in iteration order is returned.
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".pdf" && entry.is_regular_file(ec)) return entry.path();
    }
    return std::nullopt;
}

void check_exit(const WatchedExit& ended, std::chrono::milliseconds time_limit) {
    // The timeout is checked first; *ended.exit is read only after a timeout has been ruled out.
    if (ended.timed_out()) {
        // Whole seconds, truncated: a limit of 300000 ms reads as 300.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time_limit).count();
        throw ConversionError("LibreOffice 转换超时（超过 " + std::to_string(seconds) +
                              " 秒），已停止");
    }
    const ProcessExit& exit = *ended.exit;
    if (exit.kind == ProcessExit::Kind::signaled) {
        throw ConversionError("LibreOffice 异常退出（信号 " + std::to_string(exit.value) + "）");
    }
    if (exit.value != 0) {
        throw ConversionError("LibreOffice 转换失败（退出码 " + format_exit_code(exit.value) +
                              "）");
    }
}

// Any exception from loading or walking a broken PDF gives 0, which the caller treats the same as
// no PDF at all.
int page_count(const fs::path& pdf) {
    try {
        return static_cast<int>(
            QPDFPageDocumentHelper(*load_pdf(pdf.native())).getAllPages().size());
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

// Throws ConversionError, or an OS error, on every failure; otherwise returns the output path and
// the page count.
ConvertResult convert_office_to_pdf(const ConvertRequest& request, const ProgressSink& sink,
                                    std::chrono::milliseconds time_limit) {
    const std::string& input = require_first_input(request, kChineseInputMessages);
    const fs::path out_dir(request.outputDir);
    ensure_output_dir(out_dir);
    // The output stem comes from the request and the input, with "document" as the fallback name.
    const fs::path output = out_dir / (output_stem(request, input, "document") + ".pdf");
    const std::optional<fs::path> program = find_on_path(kProgram);
    if (!program) throw ConversionError(kMissingProgram);

    // An absolute path starts with '/', so a file named like an option is still read as a file.
    std::error_code ec;
    const fs::path source = fs::absolute(input, ec);
    if (ec) throw_os_error(ec);

    const TempFolder work("kestrova-office-");
    // The profile folder is not created here. The program is only pointed at it through
    // -env:UserInstallation, so each run starts with its own fresh profile and not the user's.
    const fs::path profile = work.path() / "profile";
    const fs::path pdf_folder = work.path() / "pdf";
    // The output folder is created beforehand so that --outdir names an existing folder that only
    // this run writes to, which lets written_pdf take any PDF found there.
    fs::create_directory(pdf_folder, ec);
    if (ec) throw_os_error(ec);
    const fs::path log = work.path() / "soffice.log";

    sink.report(5, "正在启动 LibreOffice…");
    WatchedExit ended;
    // Only a failure to start the program is wrapped here, with the OS message; a timeout, a
    // signal or a non-zero exit is judged afterwards by check_exit.
    try {
        ended = run_program_watched(
            program->native(),
            {"-env:UserInstallation=" + file_url(profile), "--headless", "--invisible", "--nologo",
             "--nodefault", "--norestore", "--nolockcheck", "--convert-to", "pdf", "--outdir",
             pdf_folder.native(), source.native()},
            WatchedRun{time_limit, sink.cancel_flag(), log});
    } catch (const std::system_error& e) {
        throw ConversionError("无法启动 LibreOffice：" + e.code().message());
    }
    check_exit(ended, time_limit);

    const std::optional<fs::path> written = written_pdf(pdf_folder);
    // A PDF with zero readable pages counts as a failed conversion, the same as no PDF.
    const int pages = written ? page_count(*written) : 0;
    if (pages == 0) {
        const std::string reason = last_log_line(log);
        throw ConversionError("LibreOffice 无法转换此文件，文件可能已损坏或不是 Office 文档" +
                              (reason.empty() ? std::string() : "（" + reason + "）"));
    }
    sink.report(90, "正在写入 PDF…");
    // The PDF is copied to the temporary path that write_output_atomically provides, not straight
    // to output; overwrite_existing lets the copy succeed if that path already exists.
    write_output_atomically(output, [&](const fs::path& temporary) {
        std::error_code copy_error;
        fs::copy_file(*written, temporary, fs::copy_options::overwrite_existing, copy_error);
        if (copy_error) throw_os_error(copy_error);
    });
    const std::string output_text = path_to_utf8(output);
    sink.report(100, "已生成 " + output_text);
    return ConvertResult{{output_text}, "Office 转 PDF 完成：" + std::to_string(pages) + " 页"};
}

// task_id is accepted for the common runner signature but not used.
ConvertResult run_office2pdf(const ConvertRequest& request, const std::string& /*task_id*/,
                             const ProgressSink& sink) {
    return convert_office_to_pdf(request, sink, kOfficeTimeLimit);
}

}  // namespace kestrova

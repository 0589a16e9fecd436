/*
 * Loads PDFs with qpdf from a file or from memory, and writes them through a custom pipeline into
 * a stdio file. save_pdf places that file through write_output_atomically. Write errors are stored
 * in the pipeline during the write and raised only after the QPDFWriter has been destroyed.
 */
#include "core/common/qpdf_io.hpp"

#include <cerrno>
#include <cstdio>
#include <qpdf/Pipeline.hh>
#include <system_error>

#include "core/common/atomic_output.hpp"
#include "core/common/conversion_error.hpp"
#include "core/common/file_handle.hpp"

namespace kestrova {
namespace {

// A pipeline that ends in a stdio file. QPDFWriter finishes its pipelines from destructors, so
// a throw from here can end the process; failures are kept instead and raised once the writer
// is done. After the first failure later data is dropped.
class FilePipeline final : public Pipeline {
  public:
    explicit FilePipeline(std::FILE* file) : Pipeline("output file", nullptr), file_(file) {}

    void write(unsigned char const* data, size_t length) override {
        // errno is read right after the failed call, before any other call can overwrite it.
        if (error_ == 0 && length != 0 && std::fwrite(data, 1, length, file_) != length) {
            error_ = errno;
        }
    }
    void finish() override {
        if (error_ == 0 && std::fflush(file_) != 0) error_ = errno;
    }
    int error() const { return error_; }

  private:
    std::FILE* file_;
    int error_ = 0;
};

void write_pdf_file(QPDF& pdf, const std::filesystem::path& output,
                    const std::function<void(QPDFWriter&)>& configure) {
    FileHandle file(std::fopen(output.c_str(), "wb"));
    if (!file) throw_os_error(errno);
    // A 64 KiB buffer gathers the writer's small writes into fewer system calls.
    std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 16);
    FilePipeline sink(file.get());
    {
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&sink);
        if (configure) configure(writer);
        writer.write();
    }
    if (sink.error() != 0) throw_os_error(sink.error());
    // release hands the FILE to fclose here, so FileHandle does not close it again; fclose writes
    // the last buffered bytes and can fail itself. If anything above throws, FileHandle closes the
    // file instead.
    if (std::fclose(file.release()) != 0) throw_os_error(errno);
}

const char* password_or_null(const std::string& password) {
    // An empty string means no password and is passed to qpdf as null.
    return password.empty() ? nullptr : password.c_str();
}

}  // namespace

std::unique_ptr<QPDF> load_pdf(const std::string& path, const std::string& password) {
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processFile(path.c_str(), password_or_null(password));
    return pdf;
}

std::unique_ptr<QPDF> load_pdf_from_memory(std::string_view description, std::string_view bytes,
                                           const std::string& password) {
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    // Copied into a string so that c_str gives qpdf a null-terminated name, which a string_view
    // does not promise.
    const std::string name(description);
    pdf->processMemoryFile(name.c_str(), bytes.data(), bytes.size(), password_or_null(password));
    return pdf;
}

void save_pdf(QPDF& pdf, const std::filesystem::path& output,
              const std::function<void(QPDFWriter&)>& configure) {
    write_output_atomically(
        output, [&](const std::filesystem::path& path) { write_pdf_file(pdf, path, configure); });
}

}  // namespace kestrova

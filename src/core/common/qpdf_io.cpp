#include "core/common/qpdf_io.hpp"

#include <cerrno>
#include <cstdio>
#include <qpdf/Pipeline.hh>
#include <system_error>

#include "core/common/conversion_error.hpp"

namespace kestrova {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void throw_os_error(int error) {
    throw ConversionError(std::error_code(error, std::generic_category()).message());
}

// A pipeline that ends in a stdio file and reports write failures as OS errors.
class FilePipeline final : public Pipeline {
public:
    explicit FilePipeline(std::FILE* file) : Pipeline("output file", nullptr), file_(file) {}

    void write(unsigned char const* data, size_t length) override {
        if (length != 0 && std::fwrite(data, 1, length, file_) != length) throw_os_error(errno);
    }
    void finish() override {
        if (std::fflush(file_) != 0) throw_os_error(errno);
    }

private:
    std::FILE* file_;
};

}  // namespace

std::unique_ptr<QPDF> load_pdf(const std::string& path) {
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processFile(path.c_str());
    return pdf;
}

std::unique_ptr<QPDF> load_pdf_from_memory(std::string_view description, std::string_view bytes) {
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    const std::string name(description);
    pdf->processMemoryFile(name.c_str(), bytes.data(), bytes.size());
    return pdf;
}

void save_pdf(QPDF& pdf, const std::filesystem::path& output,
              const std::function<void(QPDFWriter&)>& configure) {
    File file(std::fopen(output.c_str(), "wb"));
    if (!file) throw_os_error(errno);
    static_assert(BUFSIZ > 0);
    std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 16);
    FilePipeline sink(file.get());
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&sink);
    if (configure) configure(writer);
    writer.write();
    std::FILE* raw = file.release();
    if (std::fclose(raw) != 0) throw_os_error(errno);
}

}  // namespace kestrova

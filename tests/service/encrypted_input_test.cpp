/*
 * Checks that every PDF-reading feature refuses an AES-256 locked PDF when the request gives no
 * password or a wrong one. The same feature must convert the PDF once the user or owner password
 * is in the request's options. locked_pdf builds the locked bytes once per fixture, and
 * reader_cases lists each feature in each reading mode. The fixture's run writes as many copies as
 * a case needs under distinct names, then converts them with a silent emitter. The error text is
 * matched against either reader's wording and must not echo the wrong password; the log must not
 * contain the right one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <vector>

#include "service/dispatcher.hpp"
#include "support/pdf_builder.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

constexpr const char* kUserPassword = "secret";
constexpr const char* kOwnerPassword = "owner-pw";

// A text PDF locked with a user password (AES-256), as a reader asking for it would find it.
std::string locked_pdf(int pages) {
    std::vector<testing::TextPage> content;
    for (int page = 1; page <= pages; ++page) {
        content.push_back({{"locked page " + std::to_string(page)}});
    }
    const std::string plain = testing::make_text_pdf(content);
    QPDF pdf;
    pdf.processMemoryFile("plain", plain.data(), plain.size());
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // After the two passwords, the flags allow every permission, printing is full, and the last
    // argument also encrypts the metadata.
    writer.setR6EncryptionParameters(kUserPassword, kOwnerPassword, true, true, true, true, true,
                                     true, qpdf_r3p_full, true);
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    // The writer's buffer is copied into the returned string, so the result does not depend on the
    // buffer outliving this call.
    return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

// Every feature that reads PDFs, in each of its reading modes.
struct ReaderCase {
    std::string feature;
    nlohmann::json options;
    // How many copies of the locked file the case feeds in; only pdfmerge asks for 2.
    int inputs = 1;
};

const std::vector<ReaderCase>& reader_cases() {
    // Built on first call. The pdfpages extract case asks for page 2, which the two-page locked
    // fixture has.
    static const std::vector<ReaderCase> cases = {
        {"pdf2word", {{"layout", "basic"}}},    {"pdf2word", {{"layout", "faithful"}}},
        {"pdf2excel", {{"layout", "basic"}}},   {"pdf2excel", {{"layout", "faithful"}}},
        {"pdf2ppt", {{"layout", "basic"}}},     {"pdf2ppt", {{"layout", "faithful"}}},
        {"pdf2cad", {{"layout", "basic"}}},     {"pdf2cad", {{"layout", "faithful"}}},
        {"pdf2scan", nlohmann::json::object()}, {"pdf2ocr", nlohmann::json::object()},
        {"pdfsplit", nlohmann::json::object()}, {"pdfmerge", nlohmann::json::object(), 2},
        {"pdf2img", nlohmann::json::object()},  {"pdfcompress", nlohmann::json::object()},
        {"pdfpages", {{"mode", "rotate"}}},     {"pdfpages", {{"mode", "extract"}, {"pages", "2"}}},
        {"pdfstamp", {{"text", "X"}}},
    };
    return cases;
}

class EncryptedInputTest : public ::testing::Test {
  protected:
    ConvertAnswer run(const ReaderCase& c, const std::string& name,
                      const std::optional<std::string>& password) {
        std::vector<std::string> inputs;
        for (int k = 1; k <= c.inputs; ++k) {
            // Each copy's name carries a running index, so pdfmerge's two inputs are separate
            // files.
            const fs::path input = dir / (name + "_" + std::to_string(k) + ".pdf");
            write_file(input, locked);
            inputs.push_back(input.string());
        }
        const fs::path out = dir / (name + "_out");
        ConvertRequest request{c.feature, inputs, out.string(), std::nullopt, {}};
        // Case options are copied in before the password, so the password this run passes replaces
        // any password a case might carry.
        for (const auto& [key, value] : c.options.items()) request.options[key] = value;
        if (password) request.options["password"] = *password;
        return run_conversion(request, [](const ProgressEvent&) {});
    }

    TempDir dir;
    // Initialised after dir by declaration order; every run writes these same two-page locked
    // bytes.
    const std::string locked = locked_pdf(2);
};

TEST_F(EncryptedInputTest, ALockedPdfFailsWithAPasswordErrorUntilItsPasswordIsGiven) {
    int index = 0;
    for (const ReaderCase& c : reader_cases()) {
        SCOPED_TRACE(c.feature + " " + c.options.dump());
        // The running index, and the label added in each run, keep the inputs and output folder of
        // every run apart inside the one TempDir.
        const std::string name = "case" + std::to_string(++index);
        for (const auto& [label, password] :
             {std::pair{"none", std::optional<std::string>()},
              std::pair{"wrong", std::optional<std::string>("nope")}}) {
            SCOPED_TRACE(label);
            const ConvertAnswer refused = run(c, name + label, password);
            ASSERT_FALSE(refused.ok());
            // The window recognises either reader's wording and asks for the password.
            EXPECT_TRUE(refused.error.find("invalid password") != std::string::npos ||
                        refused.error.find("protected by a password") != std::string::npos)
                << refused.error;
            // This only has force on the wrong-password pass, since the no-password pass sends no
            // text to echo.
            EXPECT_EQ(refused.error.find("nope"), std::string::npos) << refused.error;
        }
        const ConvertAnswer opened = run(c, name + "right", kUserPassword);
        ASSERT_TRUE(opened.ok()) << opened.error;
        ASSERT_FALSE(opened.result->outputs.empty());
        for (const std::string& output : opened.result->outputs) {
            EXPECT_TRUE(fs::exists(output)) << output;
        }
        // The password is handed to the readers only.
        EXPECT_EQ(opened.result->log.find(kUserPassword), std::string::npos);
    }
}

TEST_F(EncryptedInputTest, TheOwnerPasswordOpensTheDocumentToo) {
    const ConvertAnswer opened =
        run({"pdfsplit", nlohmann::json::object()}, "owner", kOwnerPassword);
    ASSERT_TRUE(opened.ok()) << opened.error;
    // Two outputs match the fixture's two pages, so the owner password opened the whole document.
    EXPECT_EQ(opened.result->outputs.size(), 2u);
}

}  // namespace
}  // namespace kestrova

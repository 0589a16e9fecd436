#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/layout/page_model_reader.hpp"
#include "service/progress.hpp"
#include "support/pdf_builder.hpp"
#include "support/process.hpp"

namespace kestrova::office_test {

// Collects the events a converter reports through its sink.
struct EventLog {
    std::vector<ProgressEvent> events;
    ProgressSink sink() {
        return ProgressSink([this](const ProgressEvent& e) { events.push_back(e); }, "test");
    }
    std::vector<std::pair<int, std::string>> steps() const {
        std::vector<std::pair<int, std::string>> out;
        for (const auto& e : events) out.emplace_back(e.progress, e.message);
        return out;
    }
};

// Runs a script with Debian's python3 and reads the JSON it prints; null when it failed.
inline nlohmann::json python_json(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto result = testing::run_command(argv);
    if (result.exit_code != 0) {
        ADD_FAILURE() << "python exited with " << result.exit_code << ": " << result.output;
        return nullptr;
    }
    return nlohmann::json::parse(result.output);
}

// Converts the document to PDF with LibreOffice (fresh profile); the PDF's path, which does not
// exist when LibreOffice made nothing.
inline std::filesystem::path libreoffice_pdf(const std::filesystem::path& document,
                                             const testing::TempDir& work) {
    const std::filesystem::path profile = work / "lo-profile";
    const std::filesystem::path out_dir = work / "lo-out";
    testing::run_command({"soffice", "-env:UserInstallation=file://" + profile.string(),
                          "--headless", "--convert-to", "pdf", "--outdir", out_dir.string(),
                          document.string()});
    return out_dir / (document.stem().string() + ".pdf");
}

// The text of the document rendered by LibreOffice; empty when LibreOffice made nothing.
inline std::string libreoffice_pdf_text(const std::filesystem::path& document,
                                        const testing::TempDir& work) {
    const std::filesystem::path pdf = libreoffice_pdf(document, work);
    if (!std::filesystem::exists(pdf)) return {};
    return testing::pdftotext(pdf.string());
}

// Where a PDF shows each word first, by the word.
inline std::map<std::string, layout::TextSpan> first_words(const std::filesystem::path& pdf) {
    std::map<std::string, layout::TextSpan> found;
    for (const layout::PageModel& page : layout::read_page_models(pdf)) {
        for (const layout::TextSpan& span : page.spans) found.try_emplace(span.text, span);
    }
    return found;
}

#define KESTROVA_REQUIRE_LIBREOFFICE()                                                    \
    do {                                                                                  \
        if (!::kestrova::testing::have_program("soffice")) {                              \
            GTEST_SKIP() << "LibreOffice (soffice) is not installed; the check that the " \
                            "document opens in an office suite was not run";              \
        }                                                                                 \
    } while (false)

}  // namespace kestrova::office_test

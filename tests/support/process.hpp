#pragma once

#include <string>
#include <vector>

namespace kestrova::testing {

struct CommandResult {
    int exit_code = -1;
    std::string output;  // standard output only
};

// Runs a program with arguments (no shell involved in the quoting), capturing stdout.
CommandResult run_command(const std::vector<std::string>& argv, const std::string& stdin_text = {});

// True when the program can be found on PATH (or is an existing absolute path).
bool have_program(const std::string& name);

// True when fontconfig lists a face for Simplified Chinese (tests that draw Chinese need one).
bool have_chinese_face();

// Output of pdftotext -layout for the whole file, or for one page when page > 0.
std::string pdftotext(const std::string& path, int page = 0);
// Number of pages reported by qpdf.
int pdf_page_count(const std::string& path);
// True when qpdf --check reports no errors or warnings.
bool qpdf_check_ok(const std::string& path);

}  // namespace kestrova::testing

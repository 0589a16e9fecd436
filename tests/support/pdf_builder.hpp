#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::testing {

// Writes numbered objects in raw PDF syntax and a classic xref table, so tests can make any
// structure they need, broken ones included.
class PdfBuilder {
  public:
    int reserve();              // a number to fill in later with set()
    int add(std::string body);  // e.g. "<< /Type /Catalog ... >>"
    void set(int number, std::string body);
    // A stream object; dict_entries go inside << >> next to the /Length this adds.
    int add_stream(std::string_view dict_entries, std::string_view data);
    std::string build(int catalog, std::optional<int> info = std::nullopt,
                      std::string_view extra_trailer = {}) const;

  private:
    std::vector<std::string> objects_;  // index = number - 1
};

struct TextPage {
    std::vector<std::string> lines;  // no lines: a blank page (empty content stream)
};

struct SimplePdfOptions {
    std::string title;                     // /Info /Title when not empty
    bool inherit_from_pages_node = false;  // /MediaBox, /Resources, /Rotate on /Pages only
    bool with_outline = false;             // one outline item per page, titled "Page {n}"
    bool split_content = false;            // each line in a content stream of its own
};

// Pages with lines of text in Helvetica (WinAnsiEncoding), one line per text object.
std::string make_text_pdf(const std::vector<TextPage>& pages, const SimplePdfOptions& options = {});

// A PDF literal string "(...)" with ( ) \ escaped.
std::string pdf_literal(std::string_view text);

void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);

// A fresh folder under the system temp folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

}  // namespace kestrova::testing

/*
 * Builds raw PDF files for tests and supplies file and temporary-folder helpers. PdfBuilder keeps
 * object bodies in a vector whose position gives the object number, so reserve and add hand out 1,
 * 2, 3 and onward in call order, and set fills a slot later. build writes every object, a
 * cross-reference table of byte offsets and a trailer. make_text_pdf relies on this order: it
 * reserves the catalog and page tree first and fills them after the pages, whose numbers they
 * list.
 */
#include "support/pdf_builder.hpp"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kestrova::testing {

// The slot holds an empty body until set() replaces it; a slot never set is written as an empty
// object.
int PdfBuilder::reserve() {
    objects_.emplace_back();
    return static_cast<int>(objects_.size());
}

int PdfBuilder::add(std::string body) {
    objects_.push_back(std::move(body));
    return static_cast<int>(objects_.size());
}

void PdfBuilder::set(int number, std::string body) {
    // at() throws std::out_of_range for a number never handed out, such as 0 or one past the last.
    objects_.at(number - 1) = std::move(body);
}

int PdfBuilder::add_stream(std::string_view dict_entries, std::string_view data) {
    // /Length counts only data; the newlines after "stream" and before "endstream" are not
    // included.
    std::string body = "<< " + std::string(dict_entries) + " /Length " +
                       std::to_string(data.size()) + " >>\nstream\n" + std::string(data) +
                       "\nendstream";
    return add(std::move(body));
}

std::string PdfBuilder::build(int catalog, std::optional<int> info,
                              std::string_view extra_trailer) const {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects_[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // Entry 0 is the head of the free list, so the count is the number of objects plus one. Every
    // entry is 20 bytes, e.g. offset 15 becomes "0000000015 00000 n \n".
    out += "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        // Room for the 20 characters of one entry plus snprintf's terminating null.
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects_.size() + 1) + " /Root " +
           std::to_string(catalog) + " 0 R";
    if (info) out += " /Info " + std::to_string(*info) + " 0 R";
    // extra_trailer is copied as it stands just before the closing >>, so it can add any trailer
    // keys.
    out +=
        " " + std::string(extra_trailer) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string pdf_literal(std::string_view text) {
    std::string out = "(";
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out + ")";
}

// Object order: catalog, page tree and font first, then each page's content stream or streams
// followed by its page object, then any outline objects and finally Info.
std::string make_text_pdf(const std::vector<TextPage>& pages, const SimplePdfOptions& options) {
    PdfBuilder pdf;
    const int catalog = pdf.reserve();
    const int pages_node = pdf.reserve();
    const int font = pdf.add(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
        "/Encoding /WinAnsiEncoding >>");
    const std::string resources =
        "/Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >>";
    const std::string page_attributes = "/MediaBox [0 0 595 842] " + resources;

    std::vector<int> page_numbers;
    for (const TextPage& page : pages) {
        std::vector<std::string> chunks;
        // Lines start at y=800 and move down 16 points each, so three lines sit at 800, 784 and
        // 768.
        int y = 800;
        for (const std::string& line : page.lines) {
            chunks.push_back("BT /F1 12 Tf 72 " + std::to_string(y) + " Td " + pdf_literal(line) +
                             " Tj ET\n");
            y -= 16;
        }
        std::string contents;
        // A page with one line, or with none, still gets a single stream, so split_content changes
        // only pages with two or more lines.
        if (options.split_content && chunks.size() > 1) {
            contents = "[";
            for (const std::string& chunk : chunks) {
                contents += " " + std::to_string(pdf.add_stream("", chunk)) + " 0 R";
            }
            contents += " ]";
        } else {
            std::string joined;
            for (const std::string& chunk : chunks) joined += chunk;
            // A blank page has no chunks, so it gets one empty content stream.
            contents = std::to_string(pdf.add_stream("", joined)) + " 0 R";
        }
        std::string dict =
            "<< /Type /Page /Parent " + std::to_string(pages_node) + " 0 R /Contents " + contents;
        // With inheritance the page has no /MediaBox or /Resources of its own; a reader must take
        // these, and /Rotate 90, from the /Pages node.
        if (!options.inherit_from_pages_node) dict += " " + page_attributes;
        page_numbers.push_back(pdf.add(dict + " >>"));
    }

    std::string kids;
    for (int number : page_numbers) kids += std::to_string(number) + " 0 R ";
    std::string pages_dict =
        "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(page_numbers.size());
    if (options.inherit_from_pages_node) pages_dict += " " + page_attributes + " /Rotate 90";
    pdf.set(pages_node, pages_dict + " >>");

    std::string catalog_dict = "<< /Type /Catalog /Pages " + std::to_string(pages_node) + " 0 R";
    // All items are reserved before any is set, so each item can name its /Next sibling's number.
    // A document with no pages gets no outline even when one is asked for.
    if (options.with_outline && !page_numbers.empty()) {
        const int outlines = pdf.reserve();
        std::vector<int> items;
        for (std::size_t i = 0; i < page_numbers.size(); ++i) items.push_back(pdf.reserve());
        for (std::size_t i = 0; i < items.size(); ++i) {
            std::string item = "<< /Title " + pdf_literal("Page " + std::to_string(i + 1)) +
                               " /Parent " + std::to_string(outlines) + " 0 R /Dest [" +
                               std::to_string(page_numbers[i]) + " 0 R /Fit]";
            if (i > 0) item += " /Prev " + std::to_string(items[i - 1]) + " 0 R";
            if (i + 1 < items.size()) item += " /Next " + std::to_string(items[i + 1]) + " 0 R";
            pdf.set(items[i], item + " >>");
        }
        pdf.set(outlines, "<< /Type /Outlines /First " + std::to_string(items.front()) +
                              " 0 R /Last " + std::to_string(items.back()) + " 0 R /Count " +
                              std::to_string(items.size()) + " >>");
        catalog_dict += " /Outlines " + std::to_string(outlines) + " 0 R";
    }
    pdf.set(catalog, catalog_dict + " >>");

    std::optional<int> info;
    // Info is added after every other object, so it has the highest number.
    if (!options.title.empty()) info = pdf.add("<< /Title " + pdf_literal(options.title) + " >>");
    return pdf.build(catalog, info);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream state is checked after the write, which catches both a failed open and a failed
    // write.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Up to 100 random names are tried. create_directory returns false when the name already exists,
// so a clash only moves on to the next attempt.
TempDir::TempDir() {
    std::random_device device;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("kestrova-test-" + std::to_string(device()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

// The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
// left in place.
TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace kestrova::testing

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// The non-blank page texts of a PDF in page order; entries are untrimmed, lines split by "\n".
using PageText = std::vector<std::string>;

// What differs between the converters that read PDF text.
struct ExtractionProfile {
    std::string_view log_tag;            // prefix of diagnostic lines, e.g. "[pdf_to_word]"
    std::string_view all_blank_message;  // error when the primary extractor finds only blank pages
    bool check_page_tree;                // the fallback refuses a document without pages
};

inline constexpr ExtractionProfile kWordProfile{"[pdf_to_word]",
                                                "no extractable text content in PDF", true};
inline constexpr ExtractionProfile kExcelProfile{"[pdf_to_excel]",
                                                 "no extractable text content in PDF", true};
inline constexpr ExtractionProfile kPptProfile{"[pdf_to_ppt]", "no extractable text content in PDF",
                                               true};
inline constexpr ExtractionProfile kCadProfile{"[pdf_to_cad]", "no extractable text in PDF", false};
inline constexpr ExtractionProfile kRetypesetProfile{"[pdf_convert]", "no extractable text in PDF",
                                                     false};

// Primary extractor under a guard, object-level reader behind it; both open an encrypted PDF
// with the password when one is given. Throws ConversionError.
PageText extract_page_texts(const std::string& path, const ExtractionProfile& profile,
                            const std::string& password = {});

}  // namespace kestrova

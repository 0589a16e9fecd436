#pragma once

#include <memory>
#include <optional>
#include <qpdf/QPDFObjectHandle.hh>
#include <string>
#include <string_view>
#include <vector>

#include "core/page_text/to_unicode_cmap.hpp"

namespace kestrova {

// Turns the strings shown with one font into UTF-8 text.
class FontDecoder {
  public:
    // The decoder of a font dictionary. A font whose text cannot be decoded (a composite font
    // without ToUnicode, an unknown encoding name, a Type 3 font without encoding) gets one
    // whose decode() always fails: its text is left out, never guessed.
    static FontDecoder for_font(QPDFObjectHandle font);

    // Text of a shown string, or nothing when this font cannot decode it.
    std::optional<std::string> decode(std::string_view bytes) const;

  private:
    enum class Form { kUndecodable, kByteTable, kToUnicode, kUtf16BigEndian };

    Form form_ = Form::kUndecodable;
    std::vector<std::u32string> byte_table_;  // 256 entries when the font has one
    std::shared_ptr<const ToUnicodeCMap> cmap_;
    std::size_t fixed_code_length_ = 0;  // 0: the CMap's codespace decides
};

}  // namespace kestrova

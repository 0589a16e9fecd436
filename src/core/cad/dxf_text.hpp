#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kestrova {

// Turns DXF string values into UTF-8. Files of AutoCAD 2007 (AC1021) and later are UTF-8;
// older ones are in the code page their header names ($DWGCODEPAGE), ANSI_1252 when it is
// missing or unknown. The \U+XXXX escapes are decoded in both cases.
class DxfTextDecoder {
  public:
    DxfTextDecoder(std::string_view acad_version, std::string_view code_page);
    ~DxfTextDecoder();
    DxfTextDecoder(const DxfTextDecoder&) = delete;
    DxfTextDecoder& operator=(const DxfTextDecoder&) = delete;

    std::string decode(std::string_view raw) const;

    // The iconv name of a $DWGCODEPAGE value ("ANSI_936" -> "GBK"); empty when unknown.
    static std::string iconv_name(std::string_view code_page);

  private:
    struct Converter;
    std::unique_ptr<Converter> converter_;  // null: the text is UTF-8 already
};

// Replaces \U+XXXX escapes (surrogate pairs joined) by their characters.
std::string decode_unicode_escapes(std::string_view utf8);

// Decodes the control codes of drawing text: %%% (percent), %%c (diameter), %%d (degree),
// %%p (plus-minus) and %%nnn (that character); the %%u and %%o underline and overline
// toggles are dropped. Any other %% stays as written.
std::string decode_percent_codes(std::string_view utf8);

}  // namespace kestrova

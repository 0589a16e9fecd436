#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <qpdf/QPDFObjectHandle.hh>
#include <string>
#include <vector>

class QPDF;
class QPDFPageObjectHelper;

namespace kestrova {

// One recognised word in the layer's own space (y up). left/right are the word's own extent,
// bottom/top those of its text line, so that all the words of a line share one baseline and
// size.
struct LayerWord {
    std::string text;  // UTF-8
    double left = 0;
    double right = 0;
    double bottom = 0;
    double top = 0;
};

// Invisible text (render mode 3) laid over pages of a document, in a composite font that
// carries any Unicode text: Identity-H codes, one blank glyph for every code, and a ToUnicode
// CMap that gives each code back as its character. Selecting, copying and searching see the
// words; nothing is painted.
class InvisibleTextLayer {
  public:
    explicit InvisibleTextLayer(QPDF& pdf);

    // Puts the words over the page; to_user_space is the cm matrix from the words' space into
    // the page's user space. The page's own content is kept and drawn first, with its graphics
    // state closed off so the words land where they were seen. Returns the number of words
    // written.
    std::size_t add_to_page(QPDFPageObjectHelper& page, const std::array<double, 6>& to_user_space,
                            const std::vector<LayerWord>& words);

    // Writes the CMap and the glyph map for every character used. Call once, after the last
    // page and before the document is saved.
    void finish();

  private:
    std::uint16_t code_of(char32_t character);
    std::string resource_name_on(QPDFPageObjectHelper& page);

    QPDF& pdf_;
    QPDFObjectHandle font_;
    QPDFObjectHandle to_unicode_;
    QPDFObjectHandle cid_to_gid_;
    std::map<char32_t, std::uint16_t> codes_;  // character -> CID, from 1 in order of first use
};

}  // namespace kestrova

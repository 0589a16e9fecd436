/*
 * Reads text placement back out of a PDF's page contents. read_placed_text parses each page's
 * content stream with a TextCollector, which buffers operands until an operator arrives, takes the
 * font and size from Tf and the position from Td, and records a PlacedText for every Tj shown. BT
 * resets that state, so values from an earlier text object do not carry into the next. The font
 * resource name is resolved through the page's /Font resources to the font's /BaseFont.
 */
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <string>
#include <vector>

namespace kestrova::retypeset_testing {

// One text-showing operation read back from a page's content stream.
struct PlacedText {
    std::string base_font;  // e.g. "/Courier"
    double size_pt = 0;
    double x_mm = 0;
    double y_mm = 0;
    std::string bytes;  // the shown string, as encoded in the file
};

namespace detail {

// 72 points per inch over 25.4 millimetres per inch; a Td of 28.34646 points reads as 10 mm.
constexpr double kPointsPerMillimetre = 2.834646;

class TextCollector final : public QPDFObjectHandle::ParserCallbacks {
  public:
    TextCollector(QPDFObjectHandle fonts, std::vector<PlacedText>& out)
        : fonts_(std::move(fonts)), out_(out) {}

    void handleObject(QPDFObjectHandle object) override {
        if (!object.isOperator()) {
            operands_.push_back(object);
            return;
        }
        const std::string op = object.getOperatorValue();
        // Tf's operands are the font's resource name and the size, looked up in the page's font
        // dictionary.
        if (op == "Tf" && operands_.size() == 2) {
            current_.base_font =
                fonts_.getKey(operands_[0].getName()).getKey("/BaseFont").getName();
            current_.size_pt = operands_[1].getNumericValue();
        } else if (op == "Td" && operands_.size() == 2) {
            // The position is the latest Td's operands alone; a second Td replaces it rather than
            // adding to it.
            current_.x_mm = operands_[0].getNumericValue() / kPointsPerMillimetre;
            current_.y_mm = operands_[1].getNumericValue() / kPointsPerMillimetre;
        } else if (op == "Tj" && operands_.size() == 1) {
            // A copy is recorded so a later Tf or Td does not change strings already collected.
            PlacedText placed = current_;
            placed.bytes = operands_[0].getStringValue();
            out_.push_back(placed);
        } else if (op == "BT") {
            current_ = {};
        }
        // Operands are dropped after every operator, handled or not, so nothing from an unhandled
        // one reaches the next match.
        operands_.clear();
    }
    void handleEOF() override {}

  private:
    QPDFObjectHandle fonts_;
    std::vector<PlacedText>& out_;
    std::vector<QPDFObjectHandle> operands_;
    PlacedText current_;
};

}  // namespace detail

// Per page of the PDF, the Tj strings with the font, size and Td position in effect.
inline std::vector<std::vector<PlacedText>> read_placed_text(const std::string& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    std::vector<std::vector<PlacedText>> pages;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        auto& placed = pages.emplace_back();
        detail::TextCollector collector(page.getObjectHandle().getKey("/Resources").getKey("/Font"),
                                        placed);
        page.parseContents(&collector);
    }
    return pages;
}

}  // namespace kestrova::retypeset_testing

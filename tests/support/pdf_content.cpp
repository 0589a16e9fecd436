/*
 * Parses one page's content streams with qpdf and returns its operations in stream order. The
 * Collector callback keeps each non-operator object as its unparsed text. When it reaches an
 * operator, it emits one ContentOp holding the operands seen since the previous operator.
 */
#include "support/pdf_content.hpp"

#include <charconv>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <stdexcept>

namespace kestrova::testing {
namespace {

class Collector : public QPDFObjectHandle::ParserCallbacks {
  public:
    explicit Collector(std::vector<ContentOp>& ops) : ops_(ops) {}
    void handleObject(QPDFObjectHandle object) override {
        if (object.isOperator()) {
            // operands_ is moved out and then cleared, so it starts empty for the next operation
            // whatever the move left in it.
            ops_.push_back(ContentOp{object.getOperatorValue(), std::move(operands_)});
            operands_.clear();
        } else {
            operands_.push_back(object.unparse());
        }
    }
    void handleEOF() override {}

  private:
    std::vector<ContentOp>& ops_;
    std::vector<std::string> operands_;
};

}  // namespace

double ContentOp::number(std::size_t index) const {
    // stod throws for a non-numeric operand such as "/F1", and at() throws for an index past the
    // last operand.
    return std::stod(operands.at(index));
}

std::vector<ContentOp> page_content_ops(const std::string& pdf_path, int page_index) {
    QPDF pdf;
    pdf.processFile(pdf_path.c_str());
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (page_index < 0 || static_cast<std::size_t>(page_index) >= pages.size()) {
        throw std::out_of_range("no such page");
    }
    std::vector<ContentOp> ops;
    Collector collector(ops);
    pages[static_cast<std::size_t>(page_index)].parseContents(&collector);
    return ops;
}

}  // namespace kestrova::testing

/*
 * Walks a page's content operations through qpdf's parser callbacks. Operands are gathered until
 * each operator arrives, and then the text operators are applied to a buffer. Tf switches the
 * current decoder through the FontLookup, and the show operators decode their strings with it.
 * Line-break operators add at most one newline in a row. Shown text is dropped while no font is
 * current.
 */
#include "core/page_text/page_content_text.hpp"

#include <vector>

namespace kestrova {
namespace {

// Integers below this (not reals, whatever their value) in a TJ array stand for a word gap.
constexpr long long kSpaceThreshold = -100;

class TextCollector final : public QPDFObjectHandle::ParserCallbacks {
  public:
    explicit TextCollector(const FontLookup& fonts) : fonts_(fonts) {}

    void handleObject(QPDFObjectHandle object) override {
        if (!object.isOperator()) {
            operands_.push_back(std::move(object));
            return;
        }
        apply(object.getOperatorValue());
        operands_.clear();
    }
    void handleEOF() override {}

    bool voided() const { return voided_; }
    std::string& text() { return buffer_; }

  private:
    void apply(const std::string& op) {
        if (op == "Tf") {
            // The voided flag is what makes collect_page_text return nothing for the page,
            // whatever text was gathered before this Tf.
            if (operands_.empty()) {
                voided_ = true;
                terminateParsing();  // throws; parsing ends here
                return;
            }
            current_ = operands_.front().isName() ? fonts_(operands_.front().getName()) : nullptr;
        } else if (op == "Tj" || op == "TJ") {
            if (current_) collect_all(operands_);
        } else if (op == "'") {
            if (!current_) return;
            line_feed();
            collect_all(operands_);
        } else if (op == "\"") {
            if (!current_) return;
            line_feed();
            // The " operator takes word spacing, character spacing and the string, so only the
            // third operand is shown.
            if (operands_.size() >= 3) collect_all({operands_[2]});
        } else if (op == "T*" || op == "ET") {
            line_feed();
        }
    }

    void line_feed() {
        if (buffer_.empty() || buffer_.back() != '\n') buffer_ += '\n';
    }

    // An undecodable string ends the operator: later operands are skipped, earlier text stays.
    void collect_all(const std::vector<QPDFObjectHandle>& operands) {
        for (QPDFObjectHandle operand : operands) {
            if (!collect(operand)) return;
        }
    }

    bool collect(QPDFObjectHandle operand) {
        if (operand.isString()) {
            auto text = current_->decode(operand.getStringValue());
            if (!text) return false;
            buffer_ += *text;
        } else if (operand.isInteger()) {
            // In a TJ array, -250 adds a space, while -100, -50 or a real such as -300.0 adds
            // nothing.
            if (operand.getIntValue() < kSpaceThreshold) buffer_ += ' ';
        } else if (operand.isArray()) {
            for (QPDFObjectHandle item : operand.getArrayAsVector()) {
                if (!collect(item)) return false;
            }
            // Every array operand ends with a space, so the text of two TJ operators in a row
            // stays separated.
            buffer_ += ' ';
        }
        return true;
    }

    const FontLookup& fonts_;
    const FontDecoder* current_ = nullptr;
    std::vector<QPDFObjectHandle> operands_;
    std::string buffer_;
    bool voided_ = false;
};

}  // namespace

std::optional<std::string> collect_page_text(QPDFPageObjectHelper page, const FontLookup& fonts) {
    TextCollector collector(fonts);
    try {
        page.parseContents(&collector);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (collector.voided()) return std::nullopt;
    return std::move(collector.text());
}

}  // namespace kestrova

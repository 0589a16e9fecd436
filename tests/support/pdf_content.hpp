#pragma once

#include <string>
#include <vector>

namespace kestrova::testing {

// One content-stream operation: its operator and the operands before it, as PDF text
// ("12.5", "/F1", "<48656C6C6F>").
struct ContentOp {
    std::string op;
    std::vector<std::string> operands;
    double number(std::size_t index) const;  // operand read as a number
};

// The decoded operations of one page (0-based) of a PDF file, in stream order.
std::vector<ContentOp> page_content_ops(const std::string& pdf_path, int page_index = 0);

}  // namespace kestrova::testing

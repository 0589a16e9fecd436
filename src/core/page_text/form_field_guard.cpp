/*
 * Loads the PDF with qpdf and walks its AcroForm field tree depth-first, following every /Kids
 * entry each time it appears. One node budget is shared by all top-level fields, and there is also
 * a depth limit. Any exception while loading or walking yields false.
 */
#include "core/page_text/form_field_guard.hpp"

#include "core/common/qpdf_io.hpp"

namespace kestrova {
namespace {

constexpr int kMaxDepth = 100;
constexpr long kMaxNodes = 100000;

// Counts the nodes below fields into budget; false once the walk goes too deep or too far.
bool walk(QPDFObjectHandle node, int depth, long& budget) {
    // Decrementing before the check counts this node, so the 100001st node visited drives budget
    // to -1 and ends the walk. A top-level field has depth 0.
    if (depth > kMaxDepth || --budget < 0) return false;
    if (!node.isDictionary()) return true;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) return true;
    for (QPDFObjectHandle kid : kids.aitems()) {
        if (!walk(kid, depth + 1, budget)) return false;
    }
    return true;
}

}  // namespace

bool form_field_tree_too_large(const std::string& path, const std::string& password) {
    try {
        const auto pdf = load_pdf(path, password);
        QPDFObjectHandle form = pdf->getRoot().getKey("/AcroForm");
        if (!form.isDictionary()) return false;
        QPDFObjectHandle fields = form.getKey("/Fields");
        if (!fields.isArray()) return false;
        long budget = kMaxNodes;
        for (QPDFObjectHandle field : fields.aitems()) {
            if (!walk(field, 0, budget)) return true;
        }
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace kestrova

/*
 * Finds how large each image XObject is drawn by following the content of every page. A
 * PlacementWalker receives the parsed operands and operators and tracks the current matrix through
 * q, Q and cm. At each Do of an image it stretches that image's recorded size. At a form XObject
 * it starts an inner walker with the form's matrix composed onto the current one, sharing the size
 * map, the unmeasured set and the set of forms being walked. Images in resources whose content
 * fails to parse are removed from the result at the end.
 */
#include "core/pdf_compress/image_placement.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <set>
#include <string>
#include <vector>

namespace kestrova {
namespace {

// a b c d e f as in a PDF matrix: x' = a x + c y + e, y' = b x + d y + f.
using Matrix = std::array<double, 6>;
constexpr Matrix kIdentity{1, 0, 0, 1, 0, 0};

// m applied first, then n.
Matrix times(const Matrix& m, const Matrix& n) {
    // Row-vector product as in PDF: for a cm operand m and the current matrix n, times(m, n) is
    // the new current matrix.
    return {m[0] * n[0] + m[1] * n[2],        m[0] * n[1] + m[1] * n[3],
            m[2] * n[0] + m[3] * n[2],        m[2] * n[1] + m[3] * n[3],
            m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
}

// Gives nothing unless the array holds exactly six numbers; draw then uses the identity instead.
std::optional<Matrix> matrix_of(QPDFObjectHandle array) {
    if (!array.isArray() || array.getArrayNItems() != 6) return std::nullopt;
    Matrix m{};
    for (int i = 0; i < 6; ++i) {
        double value = 0;
        if (!array.getArrayItem(i).getValueAsNumber(value)) return std::nullopt;
        m[static_cast<std::size_t>(i)] = value;
    }
    return m;
}

// Forms nested deeper than this are not walked, so images reached only through them get no size.
constexpr int kMaxFormDepth = 12;

// Content that cannot be read to its end may draw its images larger further on: they are
// measured as unknown.
void mark_unmeasured(QPDFObjectHandle resources, std::set<QPDFObjGen>& unmeasured) {
    if (!resources.isDictionary()) return;
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary()) return;
    for (const auto& [name, xobject] : xobjects.ditems()) {
        // Only indirect objects are marked, matching the object ids used as keys in the size map.
        if (xobject.isIndirect()) unmeasured.insert(xobject.getObjGen());
    }
}

class PlacementWalker : public QPDFObjectHandle::ParserCallbacks {
  public:
    PlacementWalker(std::map<QPDFObjGen, ShownSize>& sizes, std::set<QPDFObjGen>& unmeasured,
                    QPDFObjectHandle resources, const Matrix& base, int depth,
                    std::set<QPDFObjGen>& open_forms)
        : sizes_(sizes),
          unmeasured_(unmeasured),
          resources_(std::move(resources)),
          ctm_(base),
          depth_(depth),
          open_forms_(open_forms) {}

    void handleObject(QPDFObjectHandle object) override {
        if (!object.isOperator()) {
            operands_.push_back(object);
            return;
        }
        const std::string op = object.getOperatorValue();
        if (op == "q") {
            saved_.push_back(ctm_);
        } else if (op == "Q") {
            // A Q with no matching q is ignored instead of popping an empty stack.
            if (!saved_.empty()) {
                ctm_ = saved_.back();
                saved_.pop_back();
            }
        } else if (op == "cm" && operands_.size() == 6) {
            Matrix m{};
            bool numbers = true;
            for (std::size_t i = 0; i < 6; ++i)
                numbers = numbers && operands_[i].getValueAsNumber(m[i]);
            // A cm with any non-numeric operand leaves the matrix unchanged.
            if (numbers) ctm_ = times(m, ctm_);
        } else if (op == "Do" && operands_.size() == 1 && operands_[0].isName()) {
            draw(operands_[0].getName());
        }
        // Operands are cleared after every operator, so those of ignored operators never reach a
        // later cm or Do.
        operands_.clear();
    }
    void handleEOF() override {}

  private:
    void draw(const std::string& name) {
        QPDFObjectHandle xobjects =
            resources_.isDictionary() ? resources_.getKey("/XObject") : QPDFObjectHandle::newNull();
        if (!xobjects.isDictionary()) return;
        QPDFObjectHandle xobject = xobjects.getKey(name);
        if (!xobject.isStream() || !xobject.isIndirect()) return;
        QPDFObjectHandle dict = xobject.getDict();
        if (dict.getKey("/Subtype").isNameAndEquals("/Image")) {
            ShownSize& size = sizes_[xobject.getObjGen()];
            // The unit square's edges map to (a, b) and (c, d), so their lengths are the drawn
            // width and height: cm 200 0 0 50 0 0 gives 200 by 50. The map entry starts at zero,
            // so max keeps the largest size seen.
            size.width_pt = std::max(size.width_pt, std::hypot(ctm_[0], ctm_[1]));
            size.height_pt = std::max(size.height_pt, std::hypot(ctm_[2], ctm_[3]));
        } else if (dict.getKey("/Subtype").isNameAndEquals("/Form") && depth_ < kMaxFormDepth &&
                   open_forms_.insert(xobject.getObjGen()).second) {
            const Matrix form = matrix_of(dict.getKey("/Matrix")).value_or(kIdentity);
            QPDFObjectHandle own = dict.getKey("/Resources");
            // A form without its own resources uses those of the content that draws it.
            QPDFObjectHandle inner_resources = own.isDictionary() ? own : resources_;
            PlacementWalker inner(sizes_, unmeasured_, inner_resources, times(form, ctm_),
                                  depth_ + 1, open_forms_);
            try {
                xobject.parseAsContents(&inner);
            } catch (const std::exception&) {
                mark_unmeasured(inner_resources, unmeasured_);
            }
            // Removed again so the same form drawn later, beside this one, is still walked.
            open_forms_.erase(xobject.getObjGen());
        }
    }

    std::map<QPDFObjGen, ShownSize>& sizes_;
    std::set<QPDFObjGen>& unmeasured_;
    QPDFObjectHandle resources_;
    Matrix ctm_;
    int depth_;
    std::set<QPDFObjGen>& open_forms_;
    std::vector<Matrix> saved_;
    std::vector<QPDFObjectHandle> operands_;
};

}  // namespace

std::map<QPDFObjGen, ShownSize> shown_image_sizes(QPDF& pdf) {
    std::map<QPDFObjGen, ShownSize> sizes;
    std::set<QPDFObjGen> unmeasured;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        // Each page starts with no open forms.
        std::set<QPDFObjGen> open_forms;
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        PlacementWalker walker(sizes, unmeasured, resources, kIdentity, 0, open_forms);
        try {
            page.parseContents(&walker);
        } catch (const std::exception&) {
            mark_unmeasured(resources, unmeasured);
        }
    }
    // An image unmeasured on any page is dropped even if another page measured it.
    for (const QPDFObjGen& image : unmeasured) sizes.erase(image);
    return sizes;
}

}  // namespace kestrova

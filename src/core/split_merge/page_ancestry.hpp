#pragma once

#include <cstddef>
#include <limits>
#include <qpdf/QPDFObjectHandle.hh>
#include <vector>

namespace kestrova {

// The chain of /Parent nodes above each page, read from the document as loaded. A chain
// follows indirect /Parent entries and ends before a node that is not a dictionary or that
// the chain has already passed (a cyclic /Parent chain would otherwise never end).
class PageAncestry {
  public:
    static constexpr std::size_t kNotAPage = std::numeric_limits<std::size_t>::max();

    struct Node {
        QPDFObjectHandle object;
        std::size_t page;    // its index among the pages, or kNotAPage
        bool integer_count;  // has an integer /Count
    };

    explicit PageAncestry(const std::vector<QPDFObjectHandle>& pages);

    // Node ids above page i, nearest first.
    const std::vector<std::size_t>& chain_of(std::size_t page) const { return chains_[page]; }
    Node& node(std::size_t id) { return nodes_[id]; }
    std::size_t node_count() const { return nodes_.size(); }

  private:
    std::vector<Node> nodes_;
    std::vector<std::vector<std::size_t>> chains_;
};

}  // namespace kestrova

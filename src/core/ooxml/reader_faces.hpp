#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/layout/page_layout.hpp"

namespace kestrova {

// Widths of text in the face a reader on this machine sets an office family in: the family
// itself when installed, else what fontconfig puts in its place (a metric-compatible twin, or
// the default face of its kind, which may run a sixth wider than the source's).
class ReaderFaces {
  public:
    ReaderFaces();
    ~ReaderFaces();
    ReaderFaces(const ReaderFaces&) = delete;
    ReaderFaces& operator=(const ReaderFaces&) = delete;
    ReaderFaces(ReaderFaces&&) noexcept;
    ReaderFaces& operator=(ReaderFaces&&) noexcept;

    // Advance width in points of the UTF-8 text at the size; nothing when no face is found or
    // the face lacks one of its characters (a reader then takes another face for them).
    std::optional<double> width(const std::string& family, bool bold, bool italic,
                                std::string_view text, double size);

  private:
    struct Face;
    Face* face(const std::string& family, bool bold, bool italic);
    std::map<std::string, std::unique_ptr<Face>> faces_;
};

// Where a reader applies a run's character spacing: after every character (word processors),
// or after all but the run's last (LibreOffice's slides).
enum class SpacingReach { EveryCharacter, AllButRunEnd };

// Spacing in points to take off after each character of the line so that, set in the faces a
// reader here gets for its runs, it is no wider than it was in the source; 0 when it fits or
// cannot be measured. Bounded, so a line that was never that wide is not crushed.
double reader_condense(ReaderFaces& faces, const layout::TextLine& line,
                       SpacingReach reach = SpacingReach::EveryCharacter);

}  // namespace kestrova

#pragma once

#include <string>
#include <vector>

#include "core/layout/label_groups.hpp"
#include "core/layout/page_layout.hpp"
#include "core/ooxml/ppt/slide_frame.hpp"

namespace kestrova {

class ReaderFaces;

// The typeface an office suite knows for a PDF font (see office_font).
std::string office_typeface(const layout::TextRun& run);

// A text box at the paragraph's place holding it as one paragraph: runs with font, size,
// colour, bold and italic; alignment, line pitch and list bullet kept.
// Lines are condensed where the reader's face runs wider than the source's (reader_condense).
std::string paragraph_box_xml(ReaderFaces& faces, const layout::Paragraph& paragraph,
                              const SlideFrame& frame, int id);

// A text box for one line of placed text, turned by its rotation.
std::string floating_text_xml(ReaderFaces& faces, const layout::FloatingText& text,
                              const SlideFrame& frame, int id);

// One text box for a group of upright labels: a paragraph per row, an exact line apart, each
// label placed at its own x.
std::string label_group_xml(ReaderFaces& faces, const layout::LabelGroup& group,
                            const std::vector<layout::FloatingText>& labels,
                            const SlideFrame& frame, int id);

// One wrapping text box holding each line as a paragraph of plain 12 pt text.
std::string plain_lines_box_xml(const std::vector<std::string>& lines, const layout::Rect& box,
                                const SlideFrame& frame, int id);

// A table frame with the grid, merged cells, borders and shading of the table.
std::string table_xml(ReaderFaces& faces, const layout::Table& table, const SlideFrame& frame,
                      int id);

}  // namespace kestrova

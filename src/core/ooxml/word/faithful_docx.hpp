#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/layout/page_layout.hpp"
#include "core/ooxml/media_store.hpp"
#include "core/ooxml/package.hpp"
#include "core/ooxml/reader_faces.hpp"

namespace kestrova {

// Writes analysed pages as a Word document that keeps their layout: page size and margins per
// section, text columns as section columns, paragraphs with their fonts, spacing and indents,
// headings as heading styles, lists as numbering, tables as tables, pictures inline, links,
// and the running header and footer. Pages are added one at a time and written to a spool
// file as they come, pictures too, so memory stays flat however long the document is;
// finish() gives the parts, which refer to the spool files: the writer must outlive them.
class FaithfulDocxWriter {
  public:
    FaithfulDocxWriter();
    void add_page(const layout::PageModel& model, const layout::PageLayout& page);
    std::vector<PackageEntry> finish();

  private:
    struct Section {
        int width = 0;  // twips
        int height = 0;
        int top = 0;
        int bottom = 0;
        int left = 0;
        int right = 0;
        int header = 0;  // header distance
        int footer = 0;
        int columns = 1;
        int gutter = 0;  // space between columns
        // Columns of their own widths: each column's width and the space after it; empty for
        // columns of equal width.
        std::vector<int> widths;
        std::vector<int> spaces;
        std::string header_id;  // relationship of the header part, empty for none
        std::string footer_id;
        bool operator==(const Section&) const = default;
    };

    std::string section_xml(const Section& section, bool continuous, int page_start) const;
    void close_section(const Section& next, bool next_continuous);
    void paragraph(const layout::Paragraph& p, const std::string& style, double column_left,
                   double column_width, double space_before, std::string& out);
    // condense: points taken from the space after each character (Word's character spacing),
    // at least as much as keeps the line its source width in the reader's faces.
    std::string runs(const layout::TextLine& line, double condense = 0);
    std::string run(const layout::TextRun& run, double condense = 0);
    std::string table(const layout::Table& table, double left_margin, double right_limit);
    std::string picture(const layout::ImageItem& image, const layout::Rect& box);
    std::string text_frame(const layout::Rect& frame, int rotation, const std::string& paragraphs);
    std::string text_box(const layout::FloatingText& text);
    std::string floating_boxes(const std::vector<layout::FloatingText>& texts);
    std::string paragraph_box(const layout::Paragraph& p);
    std::string numbering_for(const layout::Paragraph& p);
    std::string header_part(const std::vector<layout::Paragraph>& lines, bool footer, double left);
    std::string relationship(const std::string& type, const std::string& target,
                             bool external = false);

    SpoolFile document_;  // word/document.xml as written so far
    MediaStore media_{"word/media/"};
    ReaderFaces faces_;
    std::map<std::string, std::string> media_relationships_;  // file name -> relationship
    std::string body_;                                        // the page being written
    std::vector<PackageEntry> header_parts_;
    std::string relationships_;
    int next_relationship_ = 10;
    int drawing_id_ = 1;
    bool started_ = false;
    Section current_{};
    bool current_continuous_ = false;
    // Numbering: one abstract definition per marker pattern, one instance per list.
    std::map<std::string, int> abstract_ids_;
    std::string abstract_xml_;
    std::string num_xml_;
    int next_num_ = 1;
    int current_list_num_ = 0;
    std::string current_list_key_;
    std::map<std::string, std::string> header_ids_;  // part text -> relationship
    int pages_ = 0;
    int page_printed_ = 0;          // the number printed on the page being added, 0 for none
    int section_page_start_ = 0;    // the number printed on the open section's first page
    std::string pending_bookmark_;  // the page's bookmark, put into its first paragraph
    // The page's shapes and text boxes, anchored at the end of its first paragraph.
    std::string pending_anchors_;
};

}  // namespace kestrova

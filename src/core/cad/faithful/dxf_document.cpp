/*
 * Parses a DXF file into the header values, tables and blocks the faithful renderer needs, and
 * keeps readers for the entity sections. DocumentParser reads the sections in file order through
 * one DxfGroupReader. Whenever a section ends early, it pushes the code-0 group back so the main
 * loop sees the next SECTION or EOF. RecordReader gathers groups into records and attaches VERTEX
 * and ATTRIB followers. Each ENTITIES section is walked once to reach its end, and a copy of the
 * reader taken at its start lets for_each_entity read it again on every call.
 */
#include "core/cad/faithful/dxf_document.hpp"

#include <cmath>
#include <system_error>

#include "core/common/file_handle.hpp"

namespace kestrova {
namespace {

std::string_view trimmed(std::string_view text) {
    // A carriage return is stripped only at the end, where CRLF line ends leave it.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// Records read off a group reader: an entity with its followers, or a table or block entry.
class RecordReader {
  public:
    explicit RecordReader(DxfGroupReader& groups) : groups_(groups) {}

    // The groups up to the next code-0 group, which is handed back. Groups after a 101 marker
    // belong to an embedded object that reuses the record's codes with other meanings (MTEXT's
    // 11 and 44 there are its insert point and column width), so they are kept apart.
    DxfRecord read_record(std::string_view kind) {
        DxfRecord record;
        record.kind = upper_name(kind);
        bool embedded = false;
        while (auto group = groups_.next()) {
            if (group->code == 0) {
                // This code-0 group starts the next record; it is pushed back so the caller's
                // next_marker gets it.
                groups_.push_back(*group);
                break;
            }
            // The flag is never cleared: the 101 group and every group after it in the record go
            // to embedded.
            embedded = embedded || group->code == 101;
            (embedded ? record.embedded : record.groups).push_back(*group);
        }
        return record;
    }

    // Non-zero groups before the marker are dropped, so stray pairs between records are skipped.
    std::optional<DxfGroup> next_marker() {
        while (auto group = groups_.next()) {
            if (group->code == 0) return group;
        }
        return std::nullopt;
    }

    // Entity records up to ENDSEC (or ENDBLK inside a block), followers attached.
    void read_entities(const std::function<void(DxfRecord&&)>& take, bool in_block = false) {
        while (auto group = next_marker()) {
            // Outside a block, ENDSEC is consumed. Inside one, it is pushed back so read_blocks
            // sees it and ends the section. EOF and SECTION are pushed back in both cases.
            if (group->is("ENDSEC")) {
                if (in_block) groups_.push_back(*group);
                return;
            }
            if (group->is("EOF") || group->is("SECTION")) {
                groups_.push_back(*group);
                return;
            }
            if (in_block && group->is("ENDBLK")) {
                // ENDBLK's own groups are read and discarded.
                read_record(group->text);
                return;
            }
            if (in_block && group->is("BLOCK")) {  // a block without its ENDBLK
                groups_.push_back(*group);
                return;
            }
            DxfRecord record = read_record(group->text);
            // Only POLYLINE and INSERT take followers.
            if (record.kind == "POLYLINE" || record.kind == "INSERT") read_followers(record);
            take(std::move(record));
        }
    }

  private:
    // Each VERTEX or ATTRIB record is collected. SEQEND closes the list and is consumed. Any other
    // code-0 group ends the list and is pushed back, so an INSERT without attributes takes none.
    void read_followers(DxfRecord& owner) {
        const std::string_view follower = owner.kind == "POLYLINE" ? "VERTEX" : "ATTRIB";
        while (auto group = groups_.next()) {
            if (group->is(follower)) {
                owner.followers.push_back(read_record(group->text));
                continue;
            }
            if (group->is("SEQEND")) {
                read_record(group->text);
            } else {
                groups_.push_back(*group);
            }
            return;
        }
    }

    DxfGroupReader& groups_;
};

class DocumentParser {
  public:
    explicit DocumentParser(DxfDocument& doc) : doc_(doc), groups_(doc.bytes), records_(groups_) {}

    void run() {
        groups_.expect_dxf_start();
        while (auto group = groups_.next()) {
            if (group->is("EOF")) break;
            if (!group->is("SECTION")) continue;  // stray pairs between sections
            const std::optional<DxfGroup> name = groups_.next();
            if (!name) break;
            const std::string_view section = trimmed(name->text);
            if (section == "HEADER") {
                read_header();
            } else if (section == "TABLES") {
                read_tables();
            } else if (section == "BLOCKS") {
                read_blocks();
            } else if (section == "ENTITIES") {
                // Read through once so that a malformed file fails here, keeping nothing.
                doc_.entity_sections.push_back(groups_);
                // The callback drops every record: this pass only moves the shared reader past the
                // section.
                records_.read_entities([](DxfRecord&&) {});
            } else {
                skip_to_endsec();
            }
        }
        // Built after the whole file is read, so the header's version and code page are known
        // whatever the section order.
        doc_.decoder = std::make_unique<DxfTextDecoder>(version_, code_page_);
    }

  private:
    DxfRecord read_record(std::string_view kind) { return records_.read_record(kind); }
    std::optional<DxfGroup> next_marker() { return records_.next_marker(); }

    void skip_to_endsec() {
        while (auto group = next_marker()) {
            if (group->is("ENDSEC") || group->is("EOF")) return;
        }
    }

    // A code-9 group names the variable that the following groups belong to. A code-0 group other
    // than ENDSEC is pushed back so the main loop can go on.
    void read_header() {
        std::string variable;
        while (auto group = groups_.next()) {
            if (group->code == 0) {
                if (!group->is("ENDSEC")) groups_.push_back(*group);
                return;
            }
            if (group->code == 9) {
                variable = std::string(trimmed(group->text));
            } else if (variable == "$ACADVER" && group->code == 1) {
                version_ = std::string(trimmed(group->text));
            } else if (variable == "$DWGCODEPAGE" && group->code == 3) {
                code_page_ = std::string(trimmed(group->text));
            } else if (variable == "$LTSCALE" && group->code == 40) {
                // Wraps the single group in a record to reuse real()'s parsing. A zero, negative
                // or non-finite scale leaves line_type_scale at 1.
                DxfRecord r{"", {*group}, {}, {}};
                const double scale = r.real(40, 1);
                if (std::isfinite(scale) && scale > 0) doc_.line_type_scale = scale;
            }
        }
    }

    void read_tables() {
        while (auto group = next_marker()) {
            if (group->is("ENDSEC")) return;
            if (group->is("EOF") || group->is("SECTION")) {
                groups_.push_back(*group);
                return;
            }
            const DxfRecord record = read_record(group->text);
            if (record.kind == "LAYER") {
                add_layer(record);
            } else if (record.kind == "LTYPE") {
                add_line_type(record);
            } else if (record.kind == "STYLE") {
                add_style(record);
            }
        }
    }

    void add_layer(const DxfRecord& r) {
        DxfLayerInfo layer;
        // A missing group 62 gives colour 7. A negative value marks the layer off and keeps its
        // absolute value, capped at 257: -5 gives colour 5 and off.
        const long long colour = r.integer(62, 7);
        layer.off = colour < 0;
        layer.colour = static_cast<int>(std::min<long long>(std::llabs(colour), 257));
        if (const DxfGroup* g = r.find(420)) {
            // Only the low 24 bits, the 0xRRGGBB part, are kept.
            layer.true_colour = static_cast<std::uint32_t>(r.integer(420) & 0xFFFFFF);
            (void)g;
        }
        // Bit value 1 of group 70 is the frozen flag.
        layer.frozen = (r.integer(70) & 1) != 0;
        if (const std::string_view lt = r.text(6); !lt.empty()) layer.line_type = upper_name(lt);
        layer.line_weight = static_cast<int>(r.integer(370, -3));
        // A later entry with the same upper-cased name replaces the earlier one.
        doc_.layers[upper_name(r.text(2))] = layer;
    }

    void add_line_type(const DxfRecord& r) {
        DxfLineType type;
        for (const DxfGroup& g : r.groups) {
            if (g.code != 49) continue;
            DxfRecord one{"", {g}, {}, {}};
            const double length = one.real(49);
            if (!std::isfinite(length)) continue;
            // Elements beyond kMaxDashElements are only counted: a 70-element pattern keeps 64 and
            // records 6 left out. Non-finite lengths are dropped without being counted.
            if (type.pattern.size() < kMaxDashElements) {
                type.pattern.push_back(length);
            } else {
                ++type.elements_left_out;
            }
        }
        doc_.line_types[upper_name(r.text(2))] = type;
    }

    void add_style(const DxfRecord& r) {
        DxfTextStyle style;
        // A missing group 40 gives height 0 (set per text); a missing group 41 gives width factor
        // 1.
        style.height = r.real(40);
        style.width_factor = r.real(41, 1);
        style.oblique = r.real(50);
        style.font = std::string(r.text(3));
        style.big_font = std::string(r.text(4));
        doc_.styles[upper_name(r.text(2))] = style;
    }

    void read_blocks() {
        while (auto group = next_marker()) {
            if (group->is("ENDSEC")) return;
            if (group->is("EOF") || group->is("SECTION")) {
                groups_.push_back(*group);
                return;
            }
            // Any record between blocks that is not BLOCK is read and dropped.
            if (!group->is("BLOCK")) {
                read_record(group->text);
                continue;
            }
            const DxfRecord head = read_record(group->text);
            DxfBlock block;
            block.base_x = head.real(10);
            block.base_y = head.real(20);
            // In block mode, reading stops at ENDBLK. If ENDSEC, EOF, SECTION or another BLOCK
            // comes first, it is pushed back for this loop to handle.
            records_.read_entities(
                [&block](DxfRecord&& e) { block.entities.push_back(std::move(e)); }, true);
            // A later block with the same upper-cased name replaces the earlier one.
            doc_.blocks[upper_name(head.text(2))] = std::move(block);
        }
    }

    DxfDocument& doc_;
    DxfGroupReader groups_;
    RecordReader records_;
    std::string version_;
    std::string code_page_;
};

}  // namespace

// Blanks are trimmed first, then only ASCII a–z are raised. Other bytes, UTF-8 letters included,
// pass through unchanged.
std::string upper_name(std::string_view name) {
    std::string out(trimmed(name));
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

const DxfGroup* DxfRecord::find(int code) const {
    for (const DxfGroup& g : groups) {
        if (g.code == code) return &g;
    }
    return nullptr;
}

double DxfRecord::real(int code, double fallback) const {
    // Only the first group with the code is read.
    const DxfGroup* g = find(code);
    if (!g) return fallback;
    try {
        return g->real();
    } catch (const DxfError&) {
        return fallback;
    }
}

long long DxfRecord::integer(int code, long long fallback) const {
    const DxfGroup* g = find(code);
    if (!g) return fallback;
    try {
        return g->integer();
    } catch (const DxfError&) {
        // Falls back to parsing the value as a real and truncating toward zero: "1.0" gives 1 and
        // "2.7" gives 2. A magnitude of 9e18 or more, beyond long long, gives the fallback.
        try {
            const double value = g->real();  // some writers put "1.0" in integer groups
            return std::fabs(value) < 9.0e18 ? static_cast<long long>(value) : fallback;
        } catch (const DxfError&) {
            return fallback;
        }
    }
}

std::string_view DxfRecord::text(int code) const {
    const DxfGroup* g = find(code);
    return g ? g->text : std::string_view{};
}

std::string DxfDocument::decode(std::string_view raw) const {
    // The charset is decoded first, since decode_percent_codes works on UTF-8.
    return decode_percent_codes(decoder->decode(raw));
}

void DxfDocument::for_each_entity(const std::function<void(const DxfRecord&)>& visit) const {
    // Each stored reader is copied, so every walk starts at the beginning of its section and the
    // stored readers stay unchanged. Each record is destroyed once visit returns.
    for (DxfGroupReader groups : entity_sections) {
        RecordReader(groups).read_entities([&visit](DxfRecord&& e) { visit(e); });
    }
}

std::unique_ptr<DxfDocument> parse_dxf_document(std::string bytes) {
    auto doc = std::make_unique<DxfDocument>();
    // The bytes move into the document before parsing because every DxfGroup points into them.
    doc->bytes = std::move(bytes);
    DocumentParser(*doc).run();
    return doc;
}

std::unique_ptr<DxfDocument> read_dxf_document(const std::filesystem::path& path) {
    std::error_code ec;
    std::string bytes = read_whole_file(path, ec);
    // A read failure is thrown as DxfError carrying the system error's message.
    if (ec) throw DxfError(ec.message());
    return parse_dxf_document(std::move(bytes));
}

}  // namespace kestrova

/*
 * Turns the group stream from DxfGroupReader into a DxfDrawing. Parser walks the sections in
 * order: HEADER is scanned for the version and code page, ENTITIES is read entity by entity, and
 * every other section is skipped to its ENDSEC. Each entity reader consumes groups up to the next
 * code-0 pair and pushes that pair back, so the caller's loop always starts on a record marker.
 * TEXT values are decoded through a DxfTextDecoder built lazily from the header values. Malformed
 * numbers or structure throw DxfError naming the line or byte.
 */
#include "core/cad/dxf_reader.hpp"

#include <cstdio>
#include <functional>
#include <memory>
#include <system_error>

#include "core/cad/dxf_text.hpp"
#include "core/common/file_handle.hpp"
#include "core/common/text.hpp"

namespace kestrova {
namespace {

class Parser {
  public:
    explicit Parser(std::string_view bytes) : groups_(bytes) {}

    DxfDrawing run() {
        // Leaves the first SECTION pushed back, so the loop below reads it first.
        groups_.expect_dxf_start();
        for (;;) {
            const DxfGroup group = next("before the EOF marker");
            if (group.code == 999) continue;  // comment
            if (group.is("EOF")) break;       // anything after it is not part of the drawing
            // Between sections only comments, SECTION and EOF may appear.
            if (!group.is("SECTION")) throw unexpected(group, "outside a section");
            read_section();
        }
        return std::move(drawing_);
    }

  private:
    // Appends the line or byte position of group to the message.
    [[noreturn]] void fail(const DxfGroup& group, const std::string& what) const {
        throw DxfError(what + " " + groups_.where(group));
    }

    DxfError unexpected(const DxfGroup& group, std::string_view context) const {
        // The value is cut to 40 bytes and made valid UTF-8, so binary or foreign-code-page bytes
        // do not garble the message.
        std::string value = to_valid_utf8(group.text.substr(0, 40));
        return DxfError("unexpected group " + std::to_string(group.code) + " \"" + value + "\" " +
                        std::string(context) + " " + groups_.where(group));
    }

    DxfGroup next(std::string_view context) {
        std::optional<DxfGroup> group = groups_.next();
        // Running out of pairs anywhere inside the structure is an error; context names what was
        // being read, e.g. "unexpected end of file inside an entity".
        if (!group) throw DxfError("unexpected end of file " + std::string(context));
        return *group;
    }

    double real(const DxfGroup& group) const {
        try {
            return group.real();
        } catch (const DxfError& e) {
            fail(group, e.what());
        }
    }

    long long integer(const DxfGroup& group) const {
        try {
            return group.integer();
        } catch (const DxfError& e) {
            fail(group, e.what());
        }
    }

    void read_section() {
        const DxfGroup name = next("in a section header");
        // The pair right after SECTION must be the code-2 name, compared after trimming padding.
        if (name.code != 2) throw unexpected(name, "where a section name belongs");
        const std::string_view section = trimmed_kind(name);
        if (section == "HEADER") {
            read_header();
        } else if (section == "ENTITIES") {
            read_entities();
        } else {
            // Any section name other than HEADER and ENTITIES is passed over without reading its
            // contents.
            skip_section();
        }
    }

    void skip_section() {
        for (;;) {
            const DxfGroup group = next("inside a section");
            if (group.is("ENDSEC")) return;
            // A SECTION or EOF before ENDSEC means the section was never closed. Stopping here
            // reports it instead of consuming the rest of the file.
            if (group.is("SECTION") || group.is("EOF")) throw unexpected(group, "inside a section");
        }
    }

    void read_header() {
        std::string variable;
        for (;;) {
            const DxfGroup group = next("in the HEADER section");
            if (group.is("ENDSEC")) return;
            if (group.code == 0) throw unexpected(group, "in the HEADER section");
            // A code-9 pair names a header variable; the pairs after it, up to the next code 9,
            // are its values.
            if (group.code == 9) {
                variable = std::string(group.text);
            } else if (variable == "$ACADVER" && group.code == 1) {
                // Only the version (code 1) and code page (code 3) are kept; together they choose
                // how TEXT values are decoded.
                acad_version_ = std::string(group.text);
            } else if (variable == "$DWGCODEPAGE" && group.code == 3) {
                code_page_ = std::string(group.text);
            }
        }
    }

    const DxfTextDecoder& decoder() {
        // Built on first use from whatever header values were read by then, and reused afterwards.
        // A drawing with no HEADER gets an empty version and code page.
        if (!decoder_) decoder_ = std::make_unique<DxfTextDecoder>(acad_version_, code_page_);
        return *decoder_;
    }

    // Calls handle for every group of the current record, up to the next code-0 group.
    void read_record(const std::function<void(const DxfGroup&)>& handle) {
        for (;;) {
            const DxfGroup group = next("inside an entity");
            if (group.code == 0) {
                // The code-0 pair starts the next record, so it is handed back for the caller's
                // loop.
                groups_.push_back(group);
                return;
            }
            handle(group);
        }
    }

    void skip_record() {
        read_record([](const DxfGroup&) {});
    }

    void read_entities() {
        for (;;) {
            const DxfGroup group = next("in the ENTITIES section");
            if (group.is("ENDSEC")) return;
            // Comments between entities are skipped. Any other non-zero code here means the stream
            // is not at a record boundary.
            if (group.code == 999) continue;
            if (group.code != 0) throw unexpected(group, "where an entity belongs");
            if (group.is("SECTION") || group.is("EOF")) {
                throw unexpected(group, "in the ENTITIES section");
            }
            // Every entity, skipped kinds included, is kept in file order.
            drawing_.entities.push_back(read_entity(group));
        }
    }

    DxfEntity read_entity(const DxfGroup& start) {
        const std::string_view kind = trimmed_kind(start);
        if (kind == "LINE") {
            DxfLine line;
            // A code seen twice overwrites the earlier value; unlisted codes are consumed and
            // ignored.
            read_record([&](const DxfGroup& g) {
                if (g.code == 10) line.start.x = real(g);
                if (g.code == 20) line.start.y = real(g);
                if (g.code == 11) line.end.x = real(g);
                if (g.code == 21) line.end.y = real(g);
            });
            return line;
        }
        if (kind == "CIRCLE") {
            DxfCircle circle;
            read_record([&](const DxfGroup& g) {
                if (g.code == 10) circle.centre.x = real(g);
                if (g.code == 20) circle.centre.y = real(g);
                if (g.code == 40) circle.radius = real(g);
            });
            return circle;
        }
        if (kind == "ARC") {
            DxfArc arc;
            read_record([&](const DxfGroup& g) {
                if (g.code == 10) arc.centre.x = real(g);
                if (g.code == 20) arc.centre.y = real(g);
                if (g.code == 40) arc.radius = real(g);
                if (g.code == 50) arc.start_angle = real(g);
                if (g.code == 51) arc.end_angle = real(g);
            });
            return arc;
        }
        if (kind == "LWPOLYLINE") return read_lwpolyline(start);
        if (kind == "POLYLINE") return read_polyline();
        if (kind == "TEXT") {
            DxfText text;
            read_record([&](const DxfGroup& g) {
                if (g.code == 10) text.insert.x = real(g);
                if (g.code == 20) text.insert.y = real(g);
                if (g.code == 40) text.height = real(g);
                // The raw bytes go through the code-page decoder first, which also expands \U+XXXX
                // escapes; the %% control codes are replaced afterwards.
                if (g.code == 1) text.value = decode_percent_codes(decoder().decode(g.text));
            });
            return text;
        }
        skip_record();
        // An INSERT can be followed by ATTRIB records and a SEQEND; consuming them here keeps them
        // from being read as separate entities.
        if (kind == "INSERT") skip_followers("ATTRIB");
        return DxfSkipped{to_valid_utf8(kind)};
    }

    // The value without the spaces some writers pad names with.
    static std::string_view trimmed_kind(const DxfGroup& group) {
        std::string_view kind = group.text;
        while (!kind.empty() && (kind.back() == ' ' || kind.back() == '\t')) kind.remove_suffix(1);
        while (!kind.empty() && (kind.front() == ' ' || kind.front() == '\t'))
            kind.remove_prefix(1);
        return kind;
    }

    DxfPolyline read_lwpolyline(const DxfGroup& start) {
        // Vertices come only from this record, and each code 10 starts a new vertex.
        DxfPolyline polyline{true, {}};
        std::optional<long long> declared;
        read_record([&](const DxfGroup& g) {
            if (g.code == 90) declared = integer(g);
            if (g.code == 10) polyline.vertices.push_back({real(g), 0});
            // A code 20 sets y of the latest vertex, and one before any code 10 is ignored.
            // Example: 10=1, 20=2, 10=3, 20=4 gives (1,2) and (3,4).
            if (g.code == 20 && !polyline.vertices.empty()) polyline.vertices.back().y = real(g);
        });
        // Vertices are only ever taken from the file, so a wrong count costs no memory; it
        // still means the record is damaged.
        if (declared && *declared < 0) {
            fail(start,
                 "LWPOLYLINE declares a negative vertex count (" + std::to_string(*declared) + ")");
        }
        // Example: code 90 = 3 with two vertex pairs fails with "LWPOLYLINE declares 3 vertices
        // but has 2".
        if (declared && static_cast<unsigned long long>(*declared) != polyline.vertices.size()) {
            fail(start, "LWPOLYLINE declares " + std::to_string(*declared) + " vertices but has " +
                            std::to_string(polyline.vertices.size()));
        }
        return polyline;
    }

    // POLYLINE is followed by its VERTEX records and a SEQEND.
    DxfPolyline read_polyline() {
        DxfPolyline polyline{false, {}};
        skip_record();  // the polyline's own point is only its elevation
        for (;;) {
            const DxfGroup group = next("inside a POLYLINE");
            // Each VERTEX record adds one point from its codes 10 and 20; its other codes are
            // ignored.
            if (group.is("VERTEX")) {
                DxfPoint vertex;
                read_record([&](const DxfGroup& g) {
                    if (g.code == 10) vertex.x = real(g);
                    if (g.code == 20) vertex.y = real(g);
                });
                polyline.vertices.push_back(vertex);
            } else if (group.is("SEQEND")) {
                // SEQEND's own groups are consumed so the next entity starts on its marker.
                skip_record();
                return polyline;
            } else {
                groups_.push_back(group);  // no SEQEND: the next entity ends the polyline
                return polyline;
            }
        }
    }

    // Records that belong to the entity before them (ATTRIB after INSERT), then its SEQEND.
    void skip_followers(std::string_view follower) {
        for (;;) {
            const DxfGroup group = next("after an entity");
            // Any number of follower records may come in a row; each is consumed whole.
            if (group.is(follower)) {
                skip_record();
                continue;
            }
            if (group.is("SEQEND")) {
                skip_record();
            } else {
                // Anything else ends the run and is left for read_entities, so an INSERT with no
                // followers is followed by a normal read of the next entity.
                groups_.push_back(group);
            }
            return;
        }
    }

    DxfGroupReader groups_;
    std::string acad_version_;
    std::string code_page_;
    std::unique_ptr<DxfTextDecoder> decoder_;
    DxfDrawing drawing_;
};

}  // namespace

DxfDrawing parse_dxf(std::string_view bytes) {
    return Parser(bytes).run();
}

DxfDrawing read_dxf_file(const std::filesystem::path& path) {
    std::error_code ec;
    // Parsing finishes before bytes goes out of scope, and the returned drawing holds only owned
    // strings.
    const std::string bytes = read_whole_file(path, ec);
    // The system's error text becomes the whole DxfError message, with no position.
    if (ec) throw DxfError(ec.message());
    return parse_dxf(bytes);
}

}  // namespace kestrova

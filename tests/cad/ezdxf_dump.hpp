#pragma once

// A DXF file as ezdxf reads it: header units, layers, styles and model-space entities.

#include <sstream>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace kestrova::testing {

struct DumpedRecord {
    std::string kind;   // LINE, ..., or LAYER / STYLE / HEADER for the tables
    std::string layer;  // the name for LAYER and STYLE
    std::vector<double> numbers;
    std::string text;   // TEXT/MTEXT value, style font file, ...
    std::string style;  // TEXT/MTEXT style name; the linetype of other entities
};

inline bool have_ezdxf() {
    return run_command({"/usr/bin/python3", "-c", "import ezdxf"}).exit_code == 0;
}

// One record per line: kind|layer|numbers separated by spaces|text|style.
// Numbers per kind: LINE x1 y1 x2 y2 weight; LWPOLYLINE closed weight x y ... (its constant
// width as text); CIRCLE cx cy r;
// ARC cx cy r start end; SPLINE degree then x y of each control point; HATCH paths solid then
// x y of the first path; TEXT x y height rotation halign ax ay; MTEXT x y height;
// IMAGE x y u-x v-y pixel-width pixel-height, its file as text; LAYER colour true-colour (-1
// when none); LTYPE its dash and gap lengths; HEADER insunits.
inline std::vector<DumpedRecord> dump_with_ezdxf(const std::string& path) {
    static const char* const kScript = R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
def out(kind, layer, numbers, text='', style=''):
    print('|'.join([kind, layer, ' '.join(repr(float(n)) for n in numbers),
                    text.replace('\n', '\\n'), style]))
out('HEADER', '', [doc.header.get('$INSUNITS', -1)])
for layer in doc.layers:
    tc = layer.dxf.get('true_color', None)
    out('LAYER', layer.dxf.name, [layer.dxf.color, -1 if tc is None else tc])
for style in doc.styles:
    out('STYLE', style.dxf.name, [], style.dxf.font)
for lt in doc.linetypes:
    out('LTYPE', lt.dxf.name, [t.value for t in lt.pattern_tags.tags if t.code == 49])
for e in doc.modelspace():
    t = e.dxftype()
    lw = e.dxf.get('lineweight', -1)
    lt = e.dxf.get('linetype', '')
    if t == 'LINE':
        out(t, e.dxf.layer, [e.dxf.start.x, e.dxf.start.y, e.dxf.end.x, e.dxf.end.y, lw], '', lt)
    elif t == 'LWPOLYLINE':
        out(t, e.dxf.layer, [int(e.closed), lw] + [v for p in e.get_points('xy') for v in p],
            repr(float(e.dxf.get('const_width', 0))), lt)
    elif t == 'CIRCLE':
        out(t, e.dxf.layer, [e.dxf.center.x, e.dxf.center.y, e.dxf.radius])
    elif t == 'ARC':
        out(t, e.dxf.layer, [e.dxf.center.x, e.dxf.center.y, e.dxf.radius,
                             e.dxf.start_angle, e.dxf.end_angle])
    elif t == 'SPLINE':
        out(t, e.dxf.layer, [e.dxf.degree] + [v for p in e.control_points for v in (p[0], p[1])],
            '', lt)
    elif t == 'HATCH':
        first = e.paths[0]
        out(t, e.dxf.layer, [len(e.paths), e.dxf.solid_fill] +
            [v for p in first.vertices for v in (p[0], p[1])])
    elif t == 'TEXT':
        a = e.dxf.get('align_point', e.dxf.insert)
        out(t, e.dxf.layer, [e.dxf.insert.x, e.dxf.insert.y, e.dxf.height, e.dxf.rotation,
                             e.dxf.halign, a.x, a.y, e.dxf.get('true_color', -1)],
            e.dxf.text, e.dxf.style)
    elif t == 'MTEXT':
        out(t, e.dxf.layer, [e.dxf.insert.x, e.dxf.insert.y, e.dxf.char_height],
            e.plain_text(), e.dxf.style)
    elif t == 'IMAGE':
        out(t, e.dxf.layer, [e.dxf.insert.x, e.dxf.insert.y, e.dxf.u_pixel.x, e.dxf.v_pixel.y,
                             e.dxf.image_size.x, e.dxf.image_size.y], e.image_def.dxf.filename)
    else:
        out(t, e.dxf.layer, [])
)";
    std::vector<DumpedRecord> records;
    std::istringstream lines(run_command({"/usr/bin/python3", "-c", kScript, path}).output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t a = line.find('|');
        const std::size_t b = line.find('|', a + 1);
        const std::size_t c = line.find('|', b + 1);
        // The style comes last; a text value may itself hold '|'.
        const std::size_t d = line.rfind('|');
        if (a == std::string::npos || b == std::string::npos || c == std::string::npos) continue;
        DumpedRecord record{line.substr(0, a),
                            line.substr(a + 1, b - a - 1),
                            {},
                            line.substr(c + 1, d - c - 1),
                            line.substr(d + 1)};
        std::istringstream numbers(line.substr(b + 1, c - b - 1));
        double value = 0;
        while (numbers >> value) record.numbers.push_back(value);
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace kestrova::testing

/*
 * Checks find_embedded_pdf, which returns a view from the first "%PDF-" to the end of the last
 * "%%EOF" after it. It returns nothing when either marker is missing, when the markers are only in
 * reverse order, or when the span is under 64 bytes.
 */
#include "core/caj/embedded_pdf.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kestrova {
namespace {

using namespace std::string_literals;

// "%PDF-" + filler + "%%EOF" spanning exactly `size` bytes.
std::string span_of(std::size_t size) {
    // The markers take 10 bytes, so span_of(64) has 54 filler bytes.
    return "%PDF-" + std::string(size - 10, 'x') + "%%EOF";
}

struct FindCase {
    const char* name;
    std::string bytes;
    // nullopt means no PDF may be found.
    std::optional<std::string> expected;
};

TEST(FindEmbeddedPdf, CutsFromFirstHeaderToLastEndMarker) {
    const std::string pdf = span_of(80);
    const std::string second = span_of(70);
    const FindCase cases[] = {
        {"plain", pdf, pdf},
        {"header and trailer", "CAJ\x01\x02\x00hdr"s + pdf + "\ntrailing\x00\xff"s, pdf},
        {"two embedded", "HDR" + pdf + "mid" + second + "tail", pdf + "mid" + second},
        {"exactly 64 bytes", "x" + span_of(64) + "y", span_of(64)},
        {"63 bytes", "x" + span_of(63) + "y", std::nullopt},
        {"no end marker", "HDR%PDF-1.7\n" + std::string(200, 'z'), std::nullopt},
        {"end marker only before header", "%%EOF" + std::string(100, ' ') + "%PDF-1.4 body",
         std::nullopt},
        {"no header", std::string(100, 'a') + "%%EOF", std::nullopt},
        {"shorter than a header", "%PDF", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string_view> found = find_embedded_pdf(c.bytes);
        // ASSERT ends the case on a mismatch, so *c.expected is never read when it is empty.
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (found) {
            EXPECT_EQ(std::string(*found), *c.expected);
        }
    }
}

}  // namespace
}  // namespace kestrova

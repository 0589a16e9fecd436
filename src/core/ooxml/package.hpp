#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/spool_file.hpp"
#include "service/progress.hpp"

namespace kestrova {

// One part of an OOXML package: a "/"-separated name inside the archive and its UTF-8 content.
// A large part can lie in a spool file instead: then its content is that file's bytes
// [offset, offset + length), and the spool must live until the package is written.
struct PackageEntry {
    std::string name;
    std::string content;
    const SpoolFile* spool = nullptr;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// Stores the entries as a ZIP archive (Deflate, one shared UTC timestamp, names in order),
// reporting "writing {name}" after each entry. Replaces an existing file at the path.
// Throws ConversionError: the OS description when the file cannot be created or written, the
// ZIP writer's description when an entry cannot be started or the archive finished.
void write_ooxml_package(const std::filesystem::path& output,
                         const std::vector<PackageEntry>& entries, const ProgressSink& sink);

// The same under the first free name among candidate(0), candidate(1), ..., overwriting
// nothing (see write_output_at_free_name); returns the name used.
std::filesystem::path write_ooxml_package_at_free_name(
    const std::function<std::filesystem::path(unsigned long long)>& candidate,
    const std::vector<PackageEntry>& entries, const ProgressSink& sink);

// Replaces & < > " ' by their entities; everything else is copied unchanged.
std::string escape_xml_text(std::string_view text);

// Drops the code points XML 1.0 cannot carry (controls other than tab, LF and CR, U+FFFE,
// U+FFFF); invalid UTF-8 sequences become U+FFFD. Apply before escape_xml_text.
std::string drop_xml_forbidden_chars(std::string_view text);

// MS-DOS date (high word) and time (low word) of a UTC instant; 1980-01-01 00:00:00 when the
// year does not fit the format (1980..2107).
std::uint32_t dos_date_time(std::chrono::system_clock::time_point utc);

}  // namespace kestrova

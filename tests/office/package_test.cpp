/*
 * Tests the OOXML package helpers: escape_xml_text and drop_xml_forbidden_chars for text placed in
 * XML, dos_date_time for ZIP timestamps, and write_ooxml_package. The writer's output is read back
 * by the Python zipfile script kReadZip, run through python_json. The writer is checked for entry
 * order, Deflate, the UTF-8 name flag, one shared UTC time, spooled slices, per-entry progress and
 * the operating-system text of write failures. FarTimeZone shifts TZ for one test, so that any
 * local-time conversion would push the stamp out of range.
 */
#include "core/ooxml/package.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <system_error>

#include "core/common/conversion_error.hpp"
#include "office_test_util.hpp"

namespace kestrova {
namespace {

using namespace std::chrono;
using office_test::EventLog;
using office_test::python_json;
using testing::TempDir;

TEST(EscapeXmlTextTest, ReplacesOnlyTheFiveSpecialCharacters) {
    // Only &, <, >, " and ' change. An existing entity is escaped again, because the input is
    // treated as plain text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Tom & Jerry <2024>", "Tom &amp; Jerry &lt;2024&gt;"},
        {"say \"hi\" it's", "say &quot;hi&quot; it&apos;s"},
        {"a\tb\fc\x01", "a\tb\fc\x01"},  // a pure escaper: controls pass through
        {"&amp;", "&amp;amp;"},
        {"墨衡 plain", "墨衡 plain"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(escape_xml_text(input), expected) << input;
}

TEST(DropXmlForbiddenCharsTest, KeepsOnlyWhatXmlCanCarry) {
    // Controls other than tab, LF and CR are dropped, as are U+FFFE, U+FFFF and NUL. DEL and
    // U+FFFD stay, and a byte that is not valid UTF-8 becomes U+FFFD.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\x01"
         "b\x08"
         "c\x1F"
         "d",
         "abcd"},
        {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
        {"x\xEF\xBF\xBEy\xEF\xBF\xBFz", "xyz"},                // U+FFFE, U+FFFF
        {"keep\xEF\xBF\xBD\x7F墨", "keep\xEF\xBF\xBD\x7F墨"},  // U+FFFD, DEL, CJK stay
        {"bad\xFF"
         "byte",
         "bad\xEF\xBF\xBD"
         "byte"},  // invalid UTF-8 becomes U+FFFD
        {std::string("nul\0nul", 7), "nulnul"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(drop_xml_forbidden_chars(input), expected) << input;
    }
}

// UTC seconds for a calendar time, built with chrono so that no time zone is involved.
sys_seconds utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

// Packs a DOS date-time: years since 1980 from bit 25, then month from bit 21, day from 16, hour
// from 11 and minute from 5, with the seconds halved in the low five bits. dos(1980, 1, 1, 0, 0,
// 0) is (1 << 21) | (1 << 16) = 2162688.
std::uint32_t dos(int y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s) {
    return (static_cast<std::uint32_t>(y - 1980) << 25) | (mo << 21) | (d << 16) | (h << 11) |
           (mi << 5) | (s / 2);
}

TEST(DosDateTimeTest, ConvertsUtcAndClampsOutsideTheFormat) {
    struct Case {
        sys_seconds when;
        std::uint32_t expected;
    };
    const std::uint32_t epoch = dos(1980, 1, 1, 0, 0, 0);
    // Seconds round down to even, so 59 is stored as 29. The seven year bits end at 2107, and any
    // time before 1980 or after 2107 gives the 1980 value; this includes the Unix epoch.
    const std::vector<Case> cases = {
        {utc(2024, 2, 29, 13, 45, 59), dos(2024, 2, 29, 13, 45, 58)},  // two-second steps
        {utc(1980, 1, 1, 0, 0, 0), epoch},
        {utc(2107, 12, 31, 23, 59, 59), dos(2107, 12, 31, 23, 59, 58)},
        {utc(1979, 12, 31, 23, 59, 59), epoch},
        {utc(2108, 1, 1, 0, 0, 0), epoch},
        {utc(1970, 1, 1, 0, 0, 0), epoch},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dos_date_time(c.when), c.expected) << c.when.time_since_epoch().count();
    }
}

// Sets TZ for the test's length so that a local-time slip shows.
class FarTimeZone {
  public:
    // Keeps any existing TZ so the destructor can put it back. XYZ-9 is a POSIX zone nine hours
    // east of UTC, and tzset makes the C library reread it.
    FarTimeZone() {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", "XYZ-9", 1);
        tzset();
    }
    // Restores the saved TZ, or unsets it if there was none, then calls tzset again so later tests
    // see the original zone.
    ~FarTimeZone() {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    // Absent when TZ was unset, so the destructor unsets it rather than setting it.
    std::optional<std::string> saved_;
};

constexpr const char* kReadZip = R"(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(json.dumps([{"name": i.filename, "method": i.compress_type, "flags": i.flag_bits,
                       "time": list(i.date_time), "text": z.read(i).decode("utf-8")}
                      for i in z.infolist()]))
)";

TEST(WriteOoxmlPackageTest, StoresEntriesInOrderDeflatedWithUtf8NamesAndOneUtcTime) {
    FarTimeZone zone;
    TempDir dir;
    const auto path = dir / "out.zip";
    // The file already at path must be replaced whole: the read-back expects exactly the four new
    // entries.
    testing::write_file(path, "an older file that must be replaced entirely");
    // The names are out of alphabetical order, so matching them by index shows that the given
    // order is kept.
    const std::vector<PackageEntry> entries = {
        {"z-first.xml", "<a>first &amp; only</a>"},
        {"docs/墨衡.xml", std::string(5000, 'x') + "墨衡"},
        {"empty.xml", ""},
        {"a-last.xml", "<last/>"},
    };
    EventLog log;
    // The stamp must fall between the times taken just before and just after writing. With TZ nine
    // hours ahead, a stamp taken in local time would land after that window.
    const auto before = dos_date_time(system_clock::now());
    write_ooxml_package(path, entries, log.sink());
    const auto after = dos_date_time(system_clock::now());

    const auto zip = python_json(kReadZip, {path.string()});
    ASSERT_EQ(zip.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].name);
        EXPECT_EQ(zip[i]["name"], entries[i].name);
        EXPECT_EQ(zip[i]["text"], entries[i].content);
        EXPECT_EQ(zip[i]["method"], 8);                    // Deflate
        EXPECT_NE(zip[i]["flags"].get<int>() & 0x800, 0);  // UTF-8 name flag
        // Every entry carries the same time as the first.
        EXPECT_EQ(zip[i]["time"], zip[0]["time"]);
    }
    const auto& t = zip[0]["time"];
    const std::uint32_t stamp = dos(t[0], t[1], t[2], t[3], t[4], t[5]);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);

    // One message per entry, in entry order, with the last event at 100.
    std::vector<std::string> messages;
    for (const auto& e : log.events) messages.push_back(e.message);
    EXPECT_EQ(messages, (std::vector<std::string>{"writing z-first.xml", "writing docs/墨衡.xml",
                                                  "writing empty.xml", "writing a-last.xml"}));
    EXPECT_EQ(log.events.back().progress, 100);
}

TEST(WriteOoxmlPackageTest, SpooledEntriesAreSlicesOfTheirSpool) {
    TempDir dir;
    SpoolFile spool;
    const std::string big(200'000, 'b');  // more than one read block
    spool.append("<first/>");
    spool.append(big);
    spool.append("<last/>");
    ASSERT_EQ(spool.size(), 8 + big.size() + 7);
    // Each spooled entry names its spool, an offset and a length. They are listed out of spool
    // order, and nothing.xml is a zero-length slice in mid-spool that must read back empty.
    const std::vector<PackageEntry> entries = {
        {"first.xml", {}, &spool, 0, 8},
        {"plain.xml", "<plain/>"},
        {"last.xml", {}, &spool, 8 + big.size(), 7},
        {"big.xml", {}, &spool, 8, big.size()},
        {"nothing.xml", {}, &spool, 3, 0},
    };
    EventLog log;
    const auto path = dir / "spooled.zip";
    write_ooxml_package(path, entries, log.sink());
    const auto zip = python_json(kReadZip, {path.string()});
    ASSERT_EQ(zip.size(), entries.size());
    const std::vector<std::string> expected = {"<first/>", "<plain/>", "<last/>", big, ""};
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(zip[i]["text"], expected[i]) << i;
}

TEST(WriteOoxmlPackageTest, ReportsPerEntryPercentages) {
    // Each entry count maps to one event per entry, rising to 100 on the last.
    const std::vector<std::pair<std::size_t, std::vector<int>>> cases = {
        {1, {100}},
        {7, {22, 35, 48, 61, 74, 87, 100}},
        {15, {16, 22, 28, 34, 40, 45, 52, 58, 64, 70, 76, 82, 88, 94, 100}},
    };
    TempDir dir;
    for (const auto& [count, expected] : cases) {
        std::vector<PackageEntry> entries;
        for (std::size_t i = 0; i < count; ++i) entries.push_back({"e" + std::to_string(i), "x"});
        EventLog log;
        // Every case writes to the same p.zip, so each write replaces the previous one.
        write_ooxml_package(dir / "p.zip", entries, log.sink());
        std::vector<int> percents;
        for (const auto& e : log.events) percents.push_back(e.progress);
        EXPECT_EQ(percents, expected) << count << " entries";
    }
}

TEST(WriteOoxmlPackageTest, FailuresCarryTheOperatingSystemText) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    struct Case {
        std::filesystem::path output;
        int error;
    };
    // A missing parent folder gives ENOENT and a path that is a folder gives EISDIR; the expected
    // text is the standard message for that errno.
    std::vector<Case> cases = {
        {dir / "missing" / "out.zip", ENOENT},
        {dir / "folder", EISDIR},
    };
    // The device accepts the open and refuses every write.
    if (std::filesystem::exists("/dev/full")) cases.push_back({"/dev/full", ENOSPC});
    for (const auto& c : cases) {
        EventLog log;
        try {
            write_ooxml_package(c.output, {{"a.xml", std::string(100000, 'a')}}, log.sink());
            ADD_FAILURE() << "no error for " << c.output;
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::error_code(c.error, std::generic_category()).message())
                << c.output;
        }
        // No progress is reported for any of these failures, including /dev/full, where the open
        // succeeds.
        EXPECT_TRUE(log.events.empty()) << c.output;
    }
}

}  // namespace
}  // namespace kestrova

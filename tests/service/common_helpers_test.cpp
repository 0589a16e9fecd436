/*
 * Pins the shared text and file helpers: Unicode white-space trimming, line splitting, UTF-8
 * repair, stem fallback, output-folder creation and the first-input checks, including which errors
 * carry the operating system's own text.
 */
#include <gtest/gtest.h>

#include "core/common/files.hpp"
#include "core/common/text.hpp"
#include "support/error_text.hpp"
#include "support/pdf_builder.hpp"

namespace kestrova {
namespace {

TEST(TextHelpersTest, TrimsUnicodeWhiteSpace) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"  a b  ", "a b"},
        {"\t\r\n x \f\v", "x"},
        {"\u3000全角\u3000", "全角"},
        {"\u00A0nbsp\u2003\u2029", "nbsp"},
        {"\u200Bzero width\u200B", "\u200Bzero width\u200B"},  // not White_Space
        {"  ", ""},
        {"", ""},
        {"\xFF x \xFF", "\xFF x \xFF"},  // invalid bytes are not white space
    };
    // Only code points with the Unicode White_Space property are trimmed, at either end.
    // Zero-width spaces and invalid bytes are kept, and all-blank input trims to empty.
    for (const auto& c : cases) EXPECT_EQ(trim_unicode_whitespace(c.in), c.out) << c.in;
    EXPECT_TRUE(is_blank("  \n  "));
    EXPECT_FALSE(is_blank("\n Hello \n"));
}

TEST(TextHelpersTest, SplitsLines) {
    using Lines = std::vector<std::string_view>;
    EXPECT_EQ(split_lines("a\r\nb\n\nc"), (Lines{"a", "b", "", "c"}));
    EXPECT_EQ(split_lines("a\n"), (Lines{"a"}));
    EXPECT_EQ(split_lines("a\n\n"), (Lines{"a", ""}));
    // Only a line feed ends a line, and one carriage return just before it is dropped, so
    // "a\r\r\n" keeps one \r and a lone \r at the end stays in the line. A final line feed adds no
    // empty line, but a second one does.
    EXPECT_EQ(split_lines("a\r\r\nb\r"), (Lines{"a\r", "b\r"}));
    EXPECT_TRUE(split_lines("").empty());
}

TEST(TextHelpersTest, ReplacesInvalidUtf8) {
    EXPECT_EQ(to_valid_utf8("ok \xE4\xB8\xAD"), "ok \xE4\xB8\xAD");
    EXPECT_EQ(to_valid_utf8("a\xFF" "b"), "a\uFFFDb");
    // An encoded surrogate becomes three replacement characters, one per byte.
    EXPECT_EQ(to_valid_utf8("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");  // surrogate
}

TEST(FileHelpersTest, StemWithFallback) {
    EXPECT_EQ(file_stem_or("/in/Report.final.pdf", "pdf"), "Report.final");
    EXPECT_EQ(file_stem_or("/in/noext", "pdf"), "noext");
    // A path ending in a separator, "..", or a name with invalid bytes has no usable stem and gets
    // the fallback.
    EXPECT_EQ(file_stem_or("/in/dir/", "split"), "split");
    EXPECT_EQ(file_stem_or("..", "cad"), "cad");
    EXPECT_EQ(file_stem_or("/in/\xFF.pdf", "caj"), "caj");
}

TEST(FileHelpersTest, OutputDirCreationAndErrors) {
    testing::TempDir dir;
    EXPECT_NO_THROW(ensure_output_dir(dir / "a/b/c"));
    EXPECT_NO_THROW(ensure_output_dir(dir / "a/b/c"));  // existing is fine
    testing::write_file(dir / "file", "x");
    try {
        // A regular file in the middle of the path fails with the operating system's
        // not-a-directory text.
        ensure_output_dir(dir / "file/sub");
        FAIL() << "expected an error";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), std::make_error_code(std::errc::not_a_directory).message());
    }
}

TEST(FileHelpersTest, FirstInputChecks) {
    ConvertRequest request;
    EXPECT_THROW(
        {
            try {
                // With no input at all, the error uses the English message set.
                require_first_input(request, kEnglishInputMessages);
            } catch (const std::exception& e) {
                EXPECT_STREQ(e.what(), "missing input file");
                throw;
            }
        },
        std::exception);
    request.input = {"/no/such/file.pdf"};
    try {
        require_first_input(request, kChineseInputMessages);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "文件不存在：/no/such/file.pdf");
    }
    request.input = {"/tmp"};  // a folder fails here, in the OS's words
    EXPECT_EQ(testing::error_text_of([&] { require_first_input(request, kEnglishInputMessages); }),
              std::make_error_code(std::errc::is_a_directory).message());
}

}  // namespace
}  // namespace kestrova

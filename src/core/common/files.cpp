/*
 * Holds the start-of-run input checks, output folder creation, whole-file writing through
 * write_output_atomically and path-to-text helpers used by the converters. The checks throw
 * ConversionError with the wording chosen per feature through InputMessages, or with the OS
 * description.
 */
#include "core/common/files.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "core/common/atomic_output.hpp"
#include "core/common/conversion_error.hpp"
#include "core/common/file_handle.hpp"
#include "core/common/text.hpp"

namespace kestrova {

namespace fs = std::filesystem;

bool exists_on_disk(const fs::path& path) {
    std::error_code ec;
    (void)fs::status(path, ec);
    return !ec;
}

void require_exists(const std::string& path, const InputMessages& messages) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // Every failure to query is worded as not found, not only a missing file.
    if (ec) throw ConversionError(std::string(messages.not_found) + path);
    // Readers would fail on a folder with their own, less clear words.
    if (fs::is_directory(status)) {
        throw ConversionError(std::make_error_code(std::errc::is_a_directory).message());
    }
}

const std::string& require_first_input(const ConvertRequest& request,
                                       const InputMessages& messages) {
    if (request.input.empty()) throw ConversionError(std::string(messages.none_given));
    const std::string& first = request.input.front();
    require_exists(first, messages);
    return first;
}

void ensure_output_dir(const fs::path& dir) {
    if (dir.empty()) return;  // an empty folder text means the working folder
    std::error_code ec;
    // An existing folder is no error here; only a real creation failure sets ec.
    fs::create_directories(dir, ec);
    if (ec) throw ConversionError(ec.message());
}

void write_whole_file(const fs::path& path, std::string_view bytes) {
    // bytes is a view captured by value; the lambda runs before this call returns, so the caller's
    // bytes are still alive.
    write_output_atomically(path, [bytes](const fs::path& target) {
        FileHandle file(std::fopen(target.c_str(), "wb"));
        if (!file) throw_os_error(errno);
        // fflush brings out write errors that buffering would hide, before the temporary file is
        // renamed over the output.
        if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
            std::fflush(file.get()) != 0) {
            throw_os_error(errno);
        }
        // release() hands the stream to fclose so that its error is seen, and the handle does not
        // close it a second time.
        if (std::fclose(file.release()) != 0) throw_os_error(errno);
    });
}

std::string file_stem_or(const fs::path& input, std::string_view fallback) {
    const fs::path name = input.filename();
    const std::string text = name.native();
    // A path ending in a separator, ".", "..", or a name that is not valid UTF-8 gives the
    // fallback; "drawing.v2.pdf" gives "drawing.v2".
    if (text.empty() || text == "." || text == ".." || !is_valid_utf8(text)) {
        return std::string(fallback);
    }
    return name.stem().native();
}

std::string path_to_utf8(const fs::path& path) {
    return to_valid_utf8(path.native());
}

}  // namespace kestrova

/*
 * Opens C streams into FileHandle and reads whole files in 64 KiB chunks. Failure is reported
 * either through an error_code or as a ConversionError.
 */
#include "core/common/file_handle.hpp"

#include <cerrno>

#include "core/common/conversion_error.hpp"

namespace kestrova {

FileHandle open_file(const std::filesystem::path& path, const char* mode, std::error_code& ec) {
    FileHandle file(std::fopen(path.c_str(), mode));
    // errno is read right after fopen, before any other call could change it.
    ec = file ? std::error_code() : std::error_code(errno, std::generic_category());
    return file;
}

std::string read_whole_file(const std::filesystem::path& path, std::error_code& ec) {
    const FileHandle file = open_file(path, "rb", ec);
    if (!file) return {};
    std::string bytes;
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, got);
    if (std::ferror(file.get())) {
        // A read of a folder fails here, after fopen has succeeded.
        ec = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
        return {};
    }
    return bytes;
}

std::string read_whole_file(const std::filesystem::path& path) {
    std::error_code ec;
    std::string bytes = read_whole_file(path, ec);
    // The message is the OS description alone, without the path.
    if (ec) throw ConversionError(ec.message());
    return bytes;
}

}  // namespace kestrova

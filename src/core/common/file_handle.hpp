#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace kestrova {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// An open C stream, closed when it goes out of scope. Writers that must see the close's own
// error call std::fclose(handle.release()) themselves.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens the file with an fopen mode; a failure leaves the handle empty and sets ec.
FileHandle open_file(const std::filesystem::path& path, const char* mode, std::error_code& ec);

// The file's bytes; on failure an empty string and the OS error in ec.
std::string read_whole_file(const std::filesystem::path& path, std::error_code& ec);

// The same, failing with ConversionError carrying the OS description.
std::string read_whole_file(const std::filesystem::path& path);

}  // namespace kestrova

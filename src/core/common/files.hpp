#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "service/convert_request.hpp"

namespace kestrova {

// The wording of the start-of-run input checks differs by feature.
struct InputMessages {
    std::string_view none_given;    // no input at all
    std::string_view not_found;     // prefix before the path
};
inline constexpr InputMessages kEnglishInputMessages{"missing input file", "file not found: "};
inline constexpr InputMessages kChineseInputMessages{"未提供输入文件", "文件不存在："};

// True when a file-system status query on the path succeeds (folders included).
bool exists_on_disk(const std::filesystem::path& path);

// Checks that the request has an input and that its first one exists; returns that path text.
const std::string& require_first_input(const ConvertRequest& request,
                                       const InputMessages& messages);
// Throws "{not_found}{path}" when the path cannot be queried, and the OS's "Is a directory"
// when it names a folder.
void require_exists(const std::string& path, const InputMessages& messages);

// Creates the folder with all missing parents; failure throws the OS description.
void ensure_output_dir(const std::filesystem::path& dir);

// Creates or replaces the file with these bytes, through a temporary file renamed into place;
// failure throws the OS description and leaves no partial file.
void write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// File name without its last extension, or the fallback when there is no usable name.
std::string file_stem_or(const std::filesystem::path& input, std::string_view fallback);

// Path text for answers and messages: UTF-8 with invalid bytes replaced.
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace kestrova

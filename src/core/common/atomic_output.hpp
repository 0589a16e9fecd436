#pragma once

#include <filesystem>
#include <functional>

namespace kestrova {

// Writes one output file so that nobody sees it half done: write(path) fills a temporary file
// beside the output, which is renamed over the output only once write has returned. Until
// then an existing file of that name, which may be an input of the same run, stays untouched;
// when write throws, or the rename fails, the temporary file is removed and the existing file
// is left as it was. Failures throw ConversionError with the OS description.
//
// An output name that is a link is followed, so the link's target is what gets replaced. A
// target that exists but is no regular file or folder (a device, a pipe) cannot be replaced:
// write gets its path and writes to it directly. A folder at the name fails at once with the
// OS's "Is a directory".
void write_output_atomically(const std::filesystem::path& output,
                             const std::function<void(const std::filesystem::path&)>& write);

// Writes one output that must overwrite nothing, under the first free name among candidate(0),
// candidate(1), ...: write fills a temporary file beside candidate(0), which is then moved to
// the first name where nothing exists (a dangling link included), never replacing anything, so
// that concurrent runs never pick the same name. No name is taken before that move, so a run
// that fails or stops leaves nothing. Returns the name used; failures throw ConversionError with
// the OS description.
std::filesystem::path write_output_at_free_name(
    const std::function<std::filesystem::path(unsigned long long)>& candidate,
    const std::function<void(const std::filesystem::path&)>& write);

}  // namespace kestrova

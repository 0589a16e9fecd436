/*
 * Buffers output in an anonymous tmpfile that is only appended to and read back in 64 KiB blocks,
 * counting its size itself instead of asking the file.
 */
#include "core/common/spool_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "core/common/conversion_error.hpp"

namespace kestrova {
SpoolFile::SpoolFile() : file_(std::tmpfile()) {
    if (!file_) throw_os_error(errno);
}

void SpoolFile::append(std::string_view bytes) {
    if (bytes.empty()) return;
    // Reads move the position; writes always go to the end.
    if (fseeko(file_.get(), 0, SEEK_END) != 0) throw_os_error(errno);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size())
        throw_os_error(errno);
    size_ += bytes.size();
}

void SpoolFile::read(std::uint64_t offset, std::uint64_t length,
                     const std::function<void(std::string_view)>& chunk) const {
    if (length == 0) return;
    // The flush puts any appended bytes still in the stdio buffer into the file before it is read.
    if (std::fflush(file_.get()) != 0 ||
        fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
        throw_os_error(errno);
    }
    std::string buffer(std::size_t{1} << 16, '\0');
    // Example: a length of 150000 reaches chunk as 65536, 65536 and 18928 bytes.
    while (length > 0) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
        const std::size_t got = std::fread(buffer.data(), 1, want, file_.get());
        // A short read with no stream error means the range ran past the end of the file, which is
        // reported as EIO.
        if (got != want) throw_os_error(std::ferror(file_.get()) ? errno : EIO);
        chunk(std::string_view(buffer.data(), got));
        length -= got;
    }
}

}  // namespace kestrova

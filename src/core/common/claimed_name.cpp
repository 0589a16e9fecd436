#include "core/common/claimed_name.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "core/common/conversion_error.hpp"

namespace kestrova {

namespace fs = std::filesystem;

ClaimedName ClaimedName::first_free(const std::function<fs::path(unsigned long long)>& candidate) {
    for (unsigned long long k = 0;; ++k) {
        fs::path path = candidate(k);
        // The OS would see the name cut at a NUL, which may always exist: no name is free then.
        if (path.native().find('\0') != std::string::npos) {
            throw ConversionError(std::make_error_code(std::errc::invalid_argument).message());
        }
        // O_EXCL also refuses a name held by a link, dangling or not.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return ClaimedName(std::move(path));
        }
        if (errno != EEXIST) throw_os_error(errno);
    }
}

ClaimedName::ClaimedName(ClaimedName&& other) noexcept
    : path_(std::move(other.path_)), owned_(other.owned_) {
    other.owned_ = false;
}

ClaimedName::~ClaimedName() {
    if (!owned_) return;
    std::error_code ignored;
    fs::remove(path_, ignored);
}

}  // namespace kestrova

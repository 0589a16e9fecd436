#include "core/common/temp_folder.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "core/common/conversion_error.hpp"

namespace kestrova {

// Creates a uniquely named folder with mkdtemp, which fills in the six X's of the pattern in
// place, and removes the whole tree on destruction.
TempFolder::TempFolder(std::string_view prefix) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) throw_os_error(ec);
    std::string pattern = (base / (std::string(prefix) + "XXXXXX")).native();
    if (::mkdtemp(pattern.data()) == nullptr) throw_os_error(errno);
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Errors are ignored so that the destructor never throws, also during unwinding.
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace kestrova

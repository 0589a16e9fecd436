#pragma once

#include <cstdint>
#include <string>

namespace kestrova {

// A file size for people: "812 bytes", "35.2 KB", "4.1 MB" (1 KB = 1024 bytes).
std::string describe_byte_size(std::uintmax_t bytes);

}  // namespace kestrova

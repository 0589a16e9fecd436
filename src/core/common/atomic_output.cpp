#include "core/common/atomic_output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

#include "core/common/conversion_error.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// The file a write to this name lands in: links are followed as far as they lead.
fs::path resolve_links(const fs::path& output) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(output, ec))) return output;
    fs::path target = fs::canonical(output, ec);
    return ec ? output : target;
}

enum class Target { absent_or_file, folder, special };

// What is at the name: a folder can never be replaced, a device, pipe or socket only written.
Target target_kind(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status) || fs::is_regular_file(status)) return Target::absent_or_file;
    return fs::is_directory(status) ? Target::folder : Target::special;
}

// Creates a new, empty, uniquely named file in the folder; permissions follow the umask.
fs::path create_temporary_beside(const fs::path& output) {
    std::random_device random;
    for (int attempt = 0; attempt < 64; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, ".kestrova-%08x%08x.tmp", random(), random());
        fs::path candidate = output.parent_path() / name;
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST) throw_os_error(errno);
    }
    throw_os_error(std::make_error_code(std::errc::file_exists));
}

// Removes the temporary file unless it has been renamed into place.
class TemporaryFile {
  public:
    explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (path_.empty()) return;
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const fs::path& path() const { return path_; }
    void rename_to(const fs::path& target) {
        if (std::rename(path_.c_str(), target.c_str()) != 0) {
            throw_os_error(errno);
        }
        path_.clear();
    }

    // Moves the file to the name unless something exists there; false when something does.
    bool move_to_free(const fs::path& target) {
        if (target.native().find('\0') != std::string::npos) {
            // The OS would see the name cut at the NUL, which may always exist.
            throw_os_error(std::make_error_code(std::errc::invalid_argument));
        }
        if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            path_.clear();
            return true;
        }
        if (errno == EEXIST) return false;
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) throw_os_error(errno);
        // A file system without the no-replace move: a hard link refuses a taken name too.
        if (::link(path_.c_str(), target.c_str()) == 0) {
            std::error_code ignored;
            fs::remove(path_, ignored);
            path_.clear();
            return true;
        }
        if (errno == EEXIST) return false;
        throw_os_error(errno);
    }

  private:
    fs::path path_;
};

}  // namespace

void write_output_atomically(const fs::path& output,
                             const std::function<void(const fs::path&)>& write) {
    const fs::path target = resolve_links(output);
    switch (target_kind(target)) {
        case Target::folder:
            // Fails before the work is done; the rename would fail the same way after it.
            throw_os_error(std::make_error_code(std::errc::is_a_directory));
        case Target::special:
            write(target);
            return;
        case Target::absent_or_file:
            break;
    }
    TemporaryFile temporary(create_temporary_beside(target));
    write(temporary.path());
    temporary.rename_to(target);
}

fs::path write_output_at_free_name(const std::function<fs::path(unsigned long long)>& candidate,
                                   const std::function<void(const fs::path&)>& write) {
    TemporaryFile temporary(create_temporary_beside(candidate(0)));
    write(temporary.path());
    for (unsigned long long k = 0;; ++k) {
        fs::path name = candidate(k);
        if (temporary.move_to_free(name)) return name;
    }
}

}  // namespace kestrova

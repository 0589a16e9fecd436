/*
 * Writes an office package, which is a ZIP archive, with minizip. Its I/O callbacks work on a FILE
 * opened here, so OS failures keep their own description. write_package_file creates the file and
 * ties the callbacks to an ArchiveFile. For each entry it opens a deflated member with the UTF-8
 * name flag and one shared timestamp, streams the bytes from memory or a spool in slices, closes
 * the member and reports progress. ZipHandle closes an abandoned archive with discard set, so
 * nothing more reaches the file. The two public writers run write_package_file through
 * write_output_atomically or write_output_at_free_name.
 */
#include "core/ooxml/package.hpp"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <system_error>

#include "core/common/atomic_output.hpp"
#include "core/common/conversion_error.hpp"
#include "core/common/text.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Language encoding flag: entry names are UTF-8.
constexpr uLong kUtf8NameFlag = 1u << 11;
// 1980-01-01 00:00:00, the earliest instant the DOS format holds.
constexpr std::uint32_t kDosEpoch = (1u << 21) | (1u << 16);

// The archive's file, opened by us so that creation and write failures keep the OS's own
// description instead of minizip's bare error codes.
struct ArchiveFile {
    // Owned: closed by close_cb, or by the destructor if minizip never closed it.
    std::FILE* file = nullptr;
    // Only the first failure is kept, because a later error is usually a consequence of it.
    std::error_code error;  // first OS failure seen by a callback
    bool discard = false;   // set when giving up: later writes are refused

    ~ArchiveFile() {
        if (file) std::fclose(file);
    }
    void note_errno() {
        if (!error) error = std::error_code(errno, std::generic_category());
    }
};

ArchiveFile& archive_of(voidpf opaque) {
    return *static_cast<ArchiveFile*>(opaque);
}

// The path and mode minizip passes are ignored; the already-opened FILE becomes the stream handle.
voidpf open_cb(voidpf opaque, const void*, int) {
    return archive_of(opaque).file;
}

// The archive is only created, never read back, so reading yields nothing.
uLong read_cb(voidpf, voidpf, void*, uLong) {
    return 0;
}

uLong write_cb(voidpf opaque, voidpf, const void* buf, uLong size) {
    ArchiveFile& archive = archive_of(opaque);
    if (archive.discard || !archive.file) return 0;
    const std::size_t written = std::fwrite(buf, 1, size, archive.file);
    // A short write records errno and returns the smaller count, which minizip sees as a failure
    // and reports as ZIP_ERRNO.
    if (written != size) archive.note_errno();
    return written;
}

ZPOS64_T tell_cb(voidpf opaque, voidpf) {
    ArchiveFile& archive = archive_of(opaque);
    if (!archive.file) return static_cast<ZPOS64_T>(-1);
    // ftello and fseeko take 64-bit offsets, which zip64 members beyond 4 GiB need.
    const auto pos = ftello(archive.file);
    if (pos < 0) archive.note_errno();
    return static_cast<ZPOS64_T>(pos);
}

long seek_cb(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
    ArchiveFile& archive = archive_of(opaque);
    if (archive.discard || !archive.file) return -1;
    int whence = SEEK_SET;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) whence = SEEK_CUR;
    if (origin == ZLIB_FILEFUNC_SEEK_END) whence = SEEK_END;
    if (fseeko(archive.file, static_cast<off_t>(offset), whence) != 0) {
        archive.note_errno();
        return -1;
    }
    return 0;
}

int close_cb(voidpf opaque, voidpf) {
    ArchiveFile& archive = archive_of(opaque);
    if (!archive.file) return 0;
    const int rc = std::fclose(archive.file);
    // Cleared so that the destructor does not close the FILE a second time.
    archive.file = nullptr;
    if (rc != 0) archive.note_errno();
    return rc;
}

int error_cb(voidpf opaque, voidpf) {
    ArchiveFile& archive = archive_of(opaque);
    return archive.file ? std::ferror(archive.file) : 0;
}

std::FILE* create_file(const fs::path& path) {
#ifdef _WIN32
    // A wide-character open, so that non-ASCII paths work on Windows.
    return _wfopen(path.c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}

// minizip reports bare codes; ZIP_ERRNO means one of our callbacks saw an OS failure.
std::string zip_error_text(int code, const ArchiveFile& archive) {
    switch (code) {
        case ZIP_ERRNO:
            return archive.error ? archive.error.message() : "ZIP write error";
        case ZIP_PARAMERROR:
            return "ZIP writer: invalid parameter";
        case ZIP_BADZIPFILE:
            return "ZIP writer: bad ZIP file";
        case ZIP_INTERNALERROR:
            return "ZIP writer: internal error";
        default:
            // Other codes are zlib status values, which zError names.
            return zError(code);  // a Deflate failure passed through by minizip
    }
}

// Owns the minizip handle; if the archive is abandoned, closing only frees memory.
class ZipHandle {
  public:
    ZipHandle(zipFile handle, ArchiveFile& archive) : handle_(handle), archive_(archive) {}
    // Reached only when close() did not run, for example after an exception. discard makes the
    // callbacks refuse the closing writes, so zipClose only frees memory.
    ~ZipHandle() {
        if (!handle_) return;
        archive_.discard = true;
        zipClose(handle_, nullptr);
    }
    ZipHandle(const ZipHandle&) = delete;
    ZipHandle& operator=(const ZipHandle&) = delete;

    zipFile get() const { return handle_; }
    int close() {
        const int rc = zipClose(handle_, nullptr);
        handle_ = nullptr;  // zipClose frees the handle whatever it returns
        return rc;
    }

  private:
    zipFile handle_;
    ArchiveFile& archive_;
};

// The first tenth is the caller's; entries share the rest. Single precision on purpose: the
// reported steps are fixed to its rounding.
std::uint8_t entry_percent(std::size_t index, std::size_t count) {
    // Example with 4 entries: the first gives 0.25 * 0.9 + 0.1 = 0.325, which reports 32, and the
    // last gives exactly 100. The function is never called with count 0, because the loop does not
    // run.
    const float ratio = static_cast<float>(index + 1) / static_cast<float>(count);
    float x = ratio * 0.9f + 0.1f;
    x = std::min(1.0f, x) * 100.0f;
    return static_cast<std::uint8_t>(std::clamp(x, 0.0f, 255.0f));
}

}  // namespace

// Years outside 1980..2107, the span of the 7-bit year field, give the epoch value instead.
std::uint32_t dos_date_time(std::chrono::system_clock::time_point utc) {
    using namespace std::chrono;
    const auto day = floor<days>(utc);
    const year_month_day date{day};
    const int y = static_cast<int>(date.year());
    if (y < 1980 || y > 2107) return kDosEpoch;
    const hh_mm_ss time{floor<seconds>(utc - day)};
    const auto hours = static_cast<std::uint32_t>(time.hours().count());
    const auto minutes = static_cast<std::uint32_t>(time.minutes().count());
    const auto secs = static_cast<std::uint32_t>(time.seconds().count());
    const std::uint32_t dos_date = (static_cast<std::uint32_t>(y - 1980) << 9) |
                                   (static_cast<unsigned>(date.month()) << 5) |
                                   static_cast<unsigned>(date.day());
    // Seconds are halved because DOS time has 2-second steps: 14:30:45 is stored as (14 << 11) |
    // (30 << 5) | 22.
    const std::uint32_t dos_time = (hours << 11) | (minutes << 5) | (secs / 2);
    return (dos_date << 16) | dos_time;
}

// All five characters with XML meaning are escaped, so the result fits both element text and
// quoted attribute values.
std::string escape_xml_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// C0 control characters other than tab, LF and CR are dropped, as are U+FFFE and U+FFFF, because
// XML 1.0 forbids them; next_code_point advances pos itself.
std::string drop_xml_forbidden_chars(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = next_code_point(text, pos);
        const bool forbidden =
            (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF;
        if (!forbidden) append_utf8(out, c);
    }
    return out;
}

namespace {

void write_package_file(const fs::path& output, const std::vector<PackageEntry>& entries,
                        const ProgressSink& sink) {
    ArchiveFile archive;
    archive.file = create_file(output);
    // errno from the failed open is turned into the OS error and thrown.
    if (!archive.file) throw_os_error(errno);

    zlib_filefunc64_def io{};
    io.zopen64_file = open_cb;
    io.zread_file = read_cb;
    io.zwrite_file = write_cb;
    io.ztell64_file = tell_cb;
    io.zseek64_file = seek_cb;
    io.zclose_file = close_cb;
    io.zerror_file = error_cb;
    io.opaque = &archive;

    // The path only labels the stream; open_cb returns the FILE opened above.
    zipFile raw = zipOpen2_64(output.c_str(), APPEND_STATUS_CREATE, nullptr, &io);
    if (!raw) throw ConversionError(zip_error_text(ZIP_ERRNO, archive));
    // From here on, any throw leaves ZipHandle to abandon the archive.
    ZipHandle zip(raw, archive);

    zip_fileinfo info{};
    // Every member gets the same current time.
    info.dosDate = dos_date_time(std::chrono::system_clock::now());

    const std::size_t count = entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        const PackageEntry& entry = entries[i];
        // A spool entry's size is its length within the spool; any other entry's size is its
        // in-memory content.
        const std::uint64_t size = entry.spool ? entry.length : entry.content.size();
        // Zip64 is turned on for a member of 4 GiB minus one byte or more, which the 32-bit size
        // fields cannot hold.
        const int zip64 = size >= 0xFFFFFFFFu ? 1 : 0;
        // The arguments give no extra fields or comment, Deflate at the default level, a raw
        // stream (-MAX_WBITS), no password and the UTF-8 name flag.
        int rc = zipOpenNewFileInZip4_64(zip.get(), entry.name.c_str(), &info, nullptr, 0, nullptr,
                                         0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0,
                                         -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                         0, kUtf8NameFlag, zip64);
        if (rc != ZIP_OK) throw ConversionError(zip_error_text(rc, archive));

        // The call takes an unsigned length; contents beyond that go in slices.
        const auto write = [&](std::string_view bytes) {
            std::size_t written = 0;
            while (written < bytes.size()) {
                const auto slice =
                    static_cast<unsigned>(std::min<std::size_t>(bytes.size() - written, UINT_MAX));
                const int status = zipWriteInFileInZip(zip.get(), bytes.data() + written, slice);
                if (status != ZIP_OK) throw ConversionError(zip_error_text(status, archive));
                written += slice;
            }
        };
        if (entry.spool) {
            // The spool hands its bytes over in chunks, so a large picture never has to be in
            // memory as a whole.
            entry.spool->read(entry.offset, entry.length, write);
        } else {
            write(entry.content);
        }
        rc = zipCloseFileInZip(zip.get());
        if (rc != ZIP_OK) throw ConversionError(zip_error_text(rc, archive));

        // Progress is reported after a member is closed, so 100 means every member has been
        // written.
        sink.report(entry_percent(i, count), "writing " + entry.name);
    }

    // The central directory is written here; after this call ZipHandle's destructor does nothing,
    // because close() cleared the handle.
    const int rc = zip.close();
    if (rc != ZIP_OK) throw ConversionError(zip_error_text(rc, archive));
}

}  // namespace

void write_ooxml_package(const fs::path& output, const std::vector<PackageEntry>& entries,
                         const ProgressSink& sink) {
    write_output_atomically(output,
                            [&](const fs::path& path) { write_package_file(path, entries, sink); });
}

// candidate turns a number into a file name, and write_output_at_free_name picks the name.
fs::path write_ooxml_package_at_free_name(
    const std::function<fs::path(unsigned long long)>& candidate,
    const std::vector<PackageEntry>& entries, const ProgressSink& sink) {
    return write_output_at_free_name(
        candidate, [&](const fs::path& path) { write_package_file(path, entries, sink); });
}

}  // namespace kestrova

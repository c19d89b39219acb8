#include "settings/settings_file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kolvu_settings {

namespace {

const char* const CANNOT_OPEN = "cannot open file";
const char* const NOT_REGULAR = "not a regular file";
const char* const TOO_LARGE = "larger than 4194304 bytes";

SettingsFileBytes refuse(const char* reason) {
    SettingsFileBytes result;
    result.refusal = reason;
    return result;
}

// Whether the file's kind and size allow it to be read.
const char* kindRefusal(const struct stat& status) {
    if (!S_ISREG(status.st_mode)) return NOT_REGULAR;
    if (static_cast<unsigned long long>(status.st_size) > SETTINGS_FILE_LIMIT) return TOO_LARGE;
    return nullptr;
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

SettingsFileBytes readSettingsFileBytes(const std::string& path) {
    // The kind is tested before opening: opening a FIFO or a device may block or have effects.
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return refuse(CANNOT_OPEN);
    if (const char* reason = kindRefusal(status)) return refuse(reason);

    // The path may name another file by now: the open must not block whatever it is, and the kind
    // and size are tested again on what was opened.
    const Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) return refuse(CANNOT_OPEN);
    if (fstat(file.get(), &status) != 0) return refuse(CANNOT_OPEN);
    if (const char* reason = kindRefusal(status)) return refuse(reason);

    // The size seen may be stale (the file may grow while it is read): at most one byte past the
    // limit is read, enough to tell that the file is too large. The bytes are read straight into
    // the result, which holds the size seen and one byte more, so a file that keeps its size is
    // read with one allocation and no buffer on the caller's stack (device threads may have small
    // stacks).
    SettingsFileBytes result;
    std::string& bytes = result.bytes;
    bytes.reserve(static_cast<std::size_t>(status.st_size) + 1);
    for (;;) {
        const std::size_t size = bytes.size();
        const std::size_t room = SETTINGS_FILE_LIMIT + 1 - size;
        // Fill what is reserved; once that is full, grow by the size read so far.
        std::size_t want = bytes.capacity() - size;
        if (want == 0) want = size;
        if (want > room) want = room;
        bytes.resize(size + want);
        const ssize_t count = read(file.get(), &bytes[size], want);
        bytes.resize(size + (count > 0 ? static_cast<std::size_t>(count) : 0));
        if (count < 0) {
            if (errno == EINTR) continue;
            return refuse(CANNOT_OPEN);
        }
        if (count == 0) break;
        if (bytes.size() > SETTINGS_FILE_LIMIT) return refuse(TOO_LARGE);
    }
    return result;
}

}  // namespace kolvu_settings

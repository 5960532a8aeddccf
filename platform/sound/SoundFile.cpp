/*
 * Opens sound files by engine path as regular files only and reads them whole. ReadSoundFile
 * builds on OpenSoundFile, and a caller of OpenSoundFile owns and must close the returned
 * descriptor.
 */
#include "platform/sound/SoundFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win/Path.h"

namespace platform::sound {

int OpenSoundFile(const char* path, int64_t* size) {
    if (!path || !*path) return -1;
    int fd = open(platform::ResolvePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    int flags = fcntl(fd, F_GETFL);
    // Blocking mode is restored only after the regular-file check, so later reads wait normally;
    // every failure here closes the descriptor first.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    if (size) *size = static_cast<int64_t>(st.st_size);
    return fd;
}

bool ReadSoundFile(const char* path, int64_t maxBytes, std::vector<uint8_t>& out) {
    int64_t size = 0;
    int fd = OpenSoundFile(path, &size);
    if (fd < 0) return false;
    // Empty files and files over maxBytes are refused before any resize, so 'out' is then left as
    // it was.
    bool ok = size > 0 && size <= maxBytes;
    if (ok) out.resize(static_cast<size_t>(size));
    for (size_t done = 0; ok && done < out.size();) {
        ssize_t got = read(fd, out.data() + done, out.size() - done);
        if (got < 0 && errno == EINTR) continue;
        ok = got > 0;  // 0: the file shrank meanwhile
        if (ok) done += static_cast<size_t>(got);
    }
    close(fd);
    return ok;
}

}  // namespace platform::sound

#include "platform/gdi/FaceFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYSTEM_H

#include <cerrno>

#include "platform/win/File.h"

namespace platform {

namespace {

// FreeType's read callback: a count of 0 asks whether 'offset' can be
// reached (0 yes), any other count for the bytes read at 'offset'.
unsigned long ReadFace(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    if (count == 0) return offset > stream->size ? 1 : 0;
    const int fd = static_cast<int>(stream->descriptor.value);
    unsigned long got = 0;
    while (got < count) {
        const ssize_t n = pread(fd, buffer + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<unsigned long>(n);
    }
    return got;
}

// FreeType calls this once, from FT_Done_Face or from a failed FT_Open_Face;
// the stream record is ours and goes with the file.
void CloseFace(FT_Stream stream) {
    close(static_cast<int>(stream->descriptor.value));
    delete stream;
}

}  // namespace

bool OpenFaceFile(FT_Library library, const char* nativePath, long index, FT_Face* face) {
    if (!library || !nativePath || !face) return false;
    int64_t size = 0;
    const int fd = OpenRegularFile(nativePath, O_RDONLY, 0, &size);
    if (fd < 0) return false;
    FT_Stream stream = new FT_StreamRec{};
    stream->size = static_cast<unsigned long>(size);
    stream->descriptor.value = fd;
    stream->read = ReadFace;
    stream->close = CloseFace;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = stream;
    return FT_Open_Face(library, &args, index, face) == 0;
}

}  // namespace platform

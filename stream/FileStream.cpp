/*
 * Reads a FILE by byte offset: ReadAt calls pread at window start plus m_position, so the FILE's
 * own position is never used or moved. The size is fixed at construction, from fstat for a whole
 * file or from the caller for a window, and every read is clamped to it. A short read sets m_eof
 * until Seek or Skip clears it, and ReadLine pulls data through m_lineBuffer in pieces of at most
 * 255 bytes.
 */
#include "stream/FileStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A NUL byte ends a line even when delimiters is null, so a line stops at its first zero byte.
bool IsLineEnd(unsigned char c, const char* delimiters) {
    return c == 0 || (delimiters && std::strchr(delimiters, c) != nullptr);
}

}  // namespace

CFileStream::CFileStream(FILE* file, bool owns) : m_file(file), m_owns(owns) { InitWhole(); }

CFileStream::CFileStream(const char* name, FILE* file, bool owns)
    : DataStream(name ? name : ""), m_file(file), m_owns(owns) {
    InitWhole();
}

CFileStream::CFileStream(FILE* file, unsigned offset, unsigned size, bool owns)
    : m_file(file), m_windowStart(offset), m_owns(owns) {
    m_size = file ? size : 0;
    if (file) std::fflush(file);
}

CFileStream::~CFileStream() { Close(); }

void CFileStream::InitWhole() {
    m_size = 0;
    if (!m_file) return;
    // Anything the caller wrote through the FILE must be visible to pread.
    std::fflush(m_file);
    struct stat st;
    // An fstat failure or an empty file leaves the size at 0; a file above 4 GiB is reported as
    // 0xFFFFFFFF bytes.
    if (fstat(fileno(m_file), &st) == 0 && st.st_size > 0)
        m_size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<unsigned>(st.st_size);
}

unsigned CFileStream::ReadAt(void* buffer, unsigned length) {
    if (!m_file) {
        m_eof = true;
        return 0;
    }
    int fd = fileno(m_file);
    unsigned got = 0;
    // pread may deliver less than asked, so the loop asks again for the rest, retrying EINTR and
    // stopping at end of file or an error.
    while (got < length) {
        off_t at = static_cast<off_t>(m_windowStart) + m_position + got;
        ssize_t n = pread(fd, static_cast<char*>(buffer) + got, length - got, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<unsigned>(n);
    }
    if (got < length) m_eof = true;
    return got;
}

unsigned CFileStream::Read(void* buffer, unsigned length) {
    // Example: size 10, position 8 and length 5 read 2 bytes; a position at or past the size
    // returns 0 without setting m_eof.
    if (m_position >= m_size) return 0;
    unsigned left = m_size - m_position;
    if (length > left) length = left;
    if (length == 0 || !buffer) return 0;
    unsigned got = ReadAt(buffer, length);
    // The position moves by the clamped request, as a short fread would leave it.
    m_position += length;
    return got;
}

unsigned CFileStream::ReadLine(char* buffer, unsigned maxLength, const char* delimiters) {
    if (m_position >= m_size) return 0;
    bool crlf = delimiters && std::strchr(delimiters, '\n') != nullptr;
    if (buffer && maxLength) std::memset(buffer, 0, maxLength);
    unsigned stored = 0;
    for (;;) {
        // Each piece is the smallest of the room left in buffer, 255 bytes and the bytes left in
        // the stream; a full buffer makes it 0 and ends the line unfinished.
        unsigned piece = maxLength - stored;
        if (piece > kLineBufferSize - 1) piece = kLineBufferSize - 1;
        unsigned left = m_size - m_position;
        if (piece > left) piece = left;
        if (piece == 0) break;
        unsigned k = ReadAt(m_lineBuffer, piece);
        if (k == 0) break;
        m_lineBuffer[k] = 0;
        unsigned d = 0;
        while (d < k && !IsLineEnd(static_cast<unsigned char>(m_lineBuffer[d]), delimiters)) ++d;
        bool found = d < k;
        m_position += found ? d + 1 : k;
        if (d > 0) {
            // A CR is dropped only when it directly precedes the delimiter in the same piece;
            // DataStream::ReadLineString removes one that ended an earlier piece.
            if (crlf && found && m_lineBuffer[d - 1] == '\r') --d;
            if (buffer) {
                std::memcpy(buffer + stored, m_lineBuffer, d);
                buffer[stored + d] = 0;
            }
            stored += d;
        }
        if (found || m_position >= m_size) break;
    }
    return stored;
}

unsigned CFileStream::SkipLine(const char* delimiters) { return ReadLine(nullptr, 1024, delimiters); }

void CFileStream::Skip(int count) {
    long long target = static_cast<long long>(m_position) + count;
    if (target < 0) target = 0;
    if (target > 0xFFFFFFFFll) target = 0xFFFFFFFFll;
    m_position = static_cast<unsigned>(target);
    m_eof = false;
}

void CFileStream::Seek(unsigned position) {
    m_position = position;
    m_eof = false;
}

bool CFileStream::IsEnd() { return m_eof || m_position >= m_size; }

void CFileStream::Close() {
    // A FILE the stream does not own stays open, but the size drops to 0 so every later read
    // returns nothing.
    if (m_owns && m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_size = 0;
}

/*
 * Reads a memory block through the 64-bit offset m_current, which Seek, Skip and SkipLine may
 * place past the size; Remaining then gives 0. ReadLine and SkipLine scan the rest of the block
 * for the delimiter in one pass, and Close frees the block only when the stream owns it.
 */
#include "stream/MemoryStream.h"

#include <cstring>

namespace {

bool IsLineEnd(unsigned char c, const char* delimiters) {
    return c == 0 || (delimiters && std::strchr(delimiters, c) != nullptr);
}

}  // namespace

CMemoryStream::CMemoryStream(const void* data, unsigned size, bool owns)
    : m_base(static_cast<const unsigned char*>(data)), m_owns(owns) {
    m_size = data ? size : 0;
}

CMemoryStream::CMemoryStream(DataStreamInterface& source, bool) {
    // The copy is the stream's own whatever the caller says: nobody else
    // holds the block, so it is always freed with the stream.
    unsigned want = source.GetSize();
    unsigned char* block = new unsigned char[want ? want : 1];
    unsigned got = 0;
    // The loop stops on a zero count or one larger than was asked, so the source cannot fill past
    // the block; a size of 0 still allocates one byte.
    while (got < want) {
        unsigned n = source.Read(block + got, want - got);
        if (n == 0 || n > want - got) break;
        got += n;
    }
    m_base = block;
    m_size = got;
    m_owns = true;
}

CMemoryStream::~CMemoryStream() { Close(); }

unsigned CMemoryStream::Read(void* buffer, unsigned length) {
    unsigned n = Remaining();
    if (length < n) n = length;
    if (n == 0 || !buffer) return 0;
    std::memcpy(buffer, m_base + m_current, n);
    m_current += n;
    return n;
}

unsigned CMemoryStream::ReadLine(char* buffer, unsigned maxLength, const char* delimiters) {
    bool crlf = delimiters && std::strchr(delimiters, '\n') != nullptr;
    unsigned remaining = Remaining();
    const unsigned char* p = m_base ? m_base + (m_current < m_size ? m_current : m_size) : nullptr;
    unsigned r = 0;
    while (r < remaining && !IsLineEnd(p[r], delimiters)) ++r;
    bool foundEnd = r < remaining;
    unsigned n;
    unsigned consumed;
    bool endConsumed = false;
    // Example: "ab\r\n" with maxLength 255 gives r 3 and consumes 4 bytes; the CR is then cut and
    // 2 is returned. A line longer than maxLength yields maxLength bytes and leaves the rest,
    // delimiter included, for the next call.
    if (r <= maxLength) {
        n = r;
        consumed = r + (foundEnd ? 1 : 0);
        endConsumed = foundEnd;
    } else {
        n = maxLength;
        consumed = maxLength;
    }
    if (buffer && n) std::memcpy(buffer, p, n);
    m_current += consumed;
    if (crlf && endConsumed && n > 0 && p[n - 1] == '\r') --n;
    // The terminator goes at buffer[n], so the buffer needs maxLength + 1 bytes.
    if (buffer) buffer[n] = 0;
    return n;
}

unsigned CMemoryStream::SkipLine(const char* delimiters) {
    unsigned remaining = Remaining();
    const unsigned char* p = m_base ? m_base + (m_current < m_size ? m_current : m_size) : nullptr;
    unsigned n = 0;
    while (n < remaining && !IsLineEnd(p[n], delimiters)) ++n;
    // Past the line-ending byte; one past the end when there was none.
    m_current += static_cast<unsigned long long>(n) + 1;
    // Example: size 10, position 7 and "abc" without a delimiter leave the position at 11; the
    // clamp also pulls a position that Seek put further out back to 11.
    if (m_current > static_cast<unsigned long long>(m_size) + 1) m_current = static_cast<unsigned long long>(m_size) + 1;
    return n;
}

void CMemoryStream::Skip(int count) {
    long long target = static_cast<long long>(m_current) + count;
    if (target < 0) target = 0;
    m_current = static_cast<unsigned long long>(target);
}

void CMemoryStream::Seek(unsigned position) { m_current = position; }

unsigned CMemoryStream::Tell() {
    return m_current > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned>(m_current);
}

bool CMemoryStream::IsEnd() { return m_current >= m_size; }

void CMemoryStream::Close() {
    // A borrowed block keeps its base and size, so the stream stays readable after Close.
    if (m_owns && m_base) {
        delete[] m_base;
        m_base = nullptr;
        m_size = 0;
        m_current = 0;
    }
}

// A stream over a C runtime FILE, whole or a window of it. Reads go through
// pread at window start + position, never through the FILE's own position,
// so window streams sharing one handle (or another writer of the same file)
// cannot hand each other wrong or stale bytes.
#pragma once

#include <cstdio>

#include "stream/DataStream.h"

class CFileStream : public DataStream {
public:
    CFileStream(FILE* file, bool owns);
    CFileStream(const char* name, FILE* file, bool owns);
    // A window of size bytes starting at byte offset of the file.
    CFileStream(FILE* file, unsigned offset, unsigned size, bool owns);
    ~CFileStream() override;

    unsigned Read(void* buffer, unsigned length) override;
    unsigned ReadLine(char* buffer, unsigned maxLength, const char* delimiters = "\n") override;
    unsigned SkipLine(const char* delimiters = "\n") override;
    void Skip(int count) override;
    void Seek(unsigned position) override;
    unsigned Tell() override { return m_position; }
    bool IsEnd() override;
    void Close() override;

private:
    void InitWhole();
    // Reads at window start + position; the count delivered.
    unsigned ReadAt(void* buffer, unsigned length);

    FILE* m_file = nullptr;
    unsigned m_position = 0;
    unsigned m_windowStart = 0;
    bool m_owns = false;
    bool m_eof = false;  // a read came back short, as feof would say
};

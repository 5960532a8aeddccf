// A stream over a memory block. The read position may stand one past the end
// (after SkipLine consumed a final line without a delimiter); every
// remaining-bytes computation treats that as nothing left.
#pragma once

#include "stream/DataStream.h"

class CMemoryStream : public DataStream {
public:
    // Streams over size bytes at data; with owns the block (allocated with
    // new[]) is freed by Close.
    CMemoryStream(const void* data, unsigned size, bool owns);
    // Copies everything source delivers (at most source.GetSize() bytes) into
    // a block of the stream's own, which the stream always frees; the size is
    // what was actually delivered.
    CMemoryStream(DataStreamInterface& source, bool owns);
    ~CMemoryStream() override;

    unsigned Read(void* buffer, unsigned length) override;
    unsigned ReadLine(char* buffer, unsigned maxLength, const char* delimiters = "\n") override;
    unsigned SkipLine(const char* delimiters = "\n") override;
    void Skip(int count) override;
    void Seek(unsigned position) override;
    unsigned Tell() override;
    bool IsEnd() override;
    void Close() override;

private:
    unsigned Remaining() const { return m_current < m_size ? m_size - m_current : 0; }

    const unsigned char* m_base = nullptr;
    unsigned long long m_current = 0;  // offset of the next byte; may exceed the size
    bool m_owns = false;
};

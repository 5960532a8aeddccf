// Read-only byte streams: every resource the engine hands out or decodes is
// read through this interface. The virtual slots below are in their fixed
// order; the host deletes streams it receives through the destructor.
// Sizes and positions are unsigned 32-bit.
#pragma once

class DataStreamInterface {
public:
    virtual ~DataStreamInterface() {}                                             // 0
    // Copies up to length bytes; the count copied, 0 at the end.
    virtual unsigned Read(void* buffer, unsigned length) = 0;                     // 1
    // Reads the rest of the current line into buffer (maxLength + 1 bytes),
    // stopping at a delimiter character or NUL; the count stored.
    virtual unsigned ReadLine(char* buffer, unsigned maxLength, const char* delimiters = "\n") = 0;  // 2
    // The whole next line (LF delimiter, a CR before it dropped), optionally
    // trimmed of blanks, tabs and CRs at both ends. Valid until the next call
    // on the same thread.
    virtual const char* ReadLineString(bool trim = true) = 0;                     // 3
    // Moves past the next delimiter; the count of characters skipped.
    virtual unsigned SkipLine(const char* delimiters = "\n") = 0;                 // 4
    // Moves the position by count bytes, forwards or back.
    virtual void Skip(int count) = 0;                                             // 5
    // Moves to an absolute position.
    virtual void Seek(unsigned position) = 0;                                     // 6
    // The position from the start.
    virtual unsigned Tell() = 0;                                                  // 7
    // True at or past the end.
    virtual bool IsEnd() = 0;                                                     // 8
    // Releases what the stream owns; the destructor calls it.
    virtual void Close() = 0;                                                     // 9
    // The name the stream was opened under; never null.
    virtual const char* GetName() = 0;                                            // 10
    // Bytes in the stream.
    virtual unsigned GetSize() = 0;                                               // 11
};

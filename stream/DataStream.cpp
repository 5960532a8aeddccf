#include "stream/DataStream.h"

namespace {

// The text ReadLineString hands out: one per thread, valid until that
// thread's next call.
thread_local std::string t_lineText;

}  // namespace

const char* DataStream::ReadLineString(bool trim) {
    std::string& text = t_lineText;
    text.clear();
    bool lastPieceEmptyLf = false;
    for (;;) {
        unsigned before = Tell();
        unsigned n = ReadLine(m_lineBuffer, kLineBufferSize - 1, "\n");
        unsigned consumed = Tell() - before;
        text.append(m_lineBuffer, n);
        // A piece that consumed nothing ends the line (end of data, or a read
        // error that would otherwise repeat forever). A piece that consumed
        // more than it stored took in the line-ending byte: the line is done.
        if (consumed == 0 || consumed > n) {
            lastPieceEmptyLf = (n == 0 && consumed == 1);
            break;
        }
        if (IsEnd()) break;
    }
    // A CR that closed the previous piece belongs to the CR LF line end.
    if (lastPieceEmptyLf && !text.empty() && text.back() == '\r') text.pop_back();
    if (trim) {
        const char* blanks = " \t\r";
        size_t last = text.find_last_not_of(blanks);
        if (last == std::string::npos) {
            text.clear();
        } else {
            text.erase(last + 1);
            text.erase(0, text.find_first_not_of(blanks));
        }
    }
    return text.c_str();
}

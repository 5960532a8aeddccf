// Text from packages and file names on its way to the terminal. Names come
// from outside: a newline or an escape sequence in one must never reach the
// terminal as it is.
#pragma once

#include <string>
#include <string_view>

// The text with control bytes (C0, DEL, and the C1 characters U+0080 to
// U+009F) written as \xNN escapes; with 'utf8' false (text that is not
// UTF-8), every byte from 0x80 up is escaped too.
std::string Printable(std::string_view text, bool utf8 = true);

// A package path or name (GBK, '\' separators) as the terminal shows it:
// UTF-8, '/' separators, control bytes escaped.
std::string ShownPath(std::string_view gbk);

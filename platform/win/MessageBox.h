// Message boxes without a desktop: the text goes to standard error, the answer
// comes from a handler the host may install, and every box is recorded so that
// tests can see it. No box ever blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/PlatformTypes.h"

// Button sets (low four bits of the type) and a few icon flags.
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

namespace platform {

// Shows a box: text and caption are GBK. Without a handler the answer is the
// safe one: OK for an OK box, otherwise cancel, no or abort.
int MessageBoxA(HWND window, const char* text, const char* caption, uint32_t type);

struct MessageBoxRecord {
    std::string text;     // GBK, as given
    std::string caption;  // GBK, as given
    uint32_t type = 0;
    int answer = 0;
};

using MessageBoxHandler = std::function<int(const char* text, const char* caption, uint32_t type)>;

// Installs the host's handler (null restores the default answers).
void SetMessageBoxHandler(MessageBoxHandler handler);
// Every box since the last clear (the most recent 1,024 are kept).
std::vector<MessageBoxRecord> GetRecordedMessageBoxes();
void ClearRecordedMessageBoxes();
// Whether boxes are echoed to standard error (on by default).
void SetMessageBoxEcho(bool echo);

}  // namespace platform

// The engine's code calls these by their short names.
using platform::MessageBoxA;

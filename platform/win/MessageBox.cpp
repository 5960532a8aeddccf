/*
 * Answers message boxes without showing them. Each call echoes caption and text to standard error
 * as UTF-8, takes the answer from the installed handler or a default, and appends a record to a
 * bounded history. Handler, echo flag and records share one mutex.
 */
#include "platform/win/MessageBox.h"

#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/codepage/CodePage.h"

namespace platform {

namespace {

constexpr size_t kMaxRecords = 1024;

std::mutex g_mutex;
platform::MessageBoxHandler g_handler;
std::deque<platform::MessageBoxRecord> g_records;
bool g_echo = true;

// Picks the least committing answer for the button set in the low four bits; OK/Cancel,
// Yes/No/Cancel and Retry/Cancel all fall to cancel.
int SafeAnswer(uint32_t type) {
    switch (type & 0xF) {
        case MB_OK: return IDOK;
        case MB_ABORTRETRYIGNORE: return IDABORT;
        case MB_YESNO: return IDNO;
        default: return IDCANCEL;
    }
}

}  // namespace

int MessageBoxA(HWND, const char* text, const char* caption, uint32_t type) {
    platform::MessageBoxRecord record;
    record.text = text ? text : "";
    record.caption = caption ? caption : "";
    record.type = type;

    // The handler is copied under the lock and called outside it, so a handler that opens a box or
    // installs another handler does not deadlock.
    platform::MessageBoxHandler handler;
    bool echo;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        handler = g_handler;
        echo = g_echo;
    }
    if (echo) {
        std::string line = platform::GbkToUtf8(record.caption) + ": " + platform::GbkToUtf8(record.text) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    record.answer = handler ? handler(record.text.c_str(), record.caption.c_str(), type) : SafeAnswer(type);

    std::lock_guard<std::mutex> lock(g_mutex);
    g_records.push_back(record);
    // Past 1,024 records the oldest is dropped.
    if (g_records.size() > kMaxRecords) g_records.pop_front();
    return record.answer;
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_handler = std::move(handler);
}

std::vector<MessageBoxRecord> GetRecordedMessageBoxes() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return std::vector<MessageBoxRecord>(g_records.begin(), g_records.end());
}

void ClearRecordedMessageBoxes() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_records.clear();
}

void SetMessageBoxEcho(bool echo) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_echo = echo;
}

}  // namespace platform

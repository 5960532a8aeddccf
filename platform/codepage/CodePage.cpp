/*
 * Converts text between GBK, UTF-8 and wchar_t through iconv. Each public function owns a
 * thread_local Converter for its direction, so a descriptor is opened once per thread and never
 * shared. Narrow conversions skip iconv for pure-ASCII input, which both encodings spell alike,
 * and return the input bytes on failure; wide conversions return an empty result instead.
 */
#include "platform/codepage/CodePage.h"

#include <iconv.h>

#include <cerrno>

namespace platform {
namespace {

// Any byte of 0x80 or above marks text that needs conversion; an empty view counts as ASCII.
bool IsAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

// One converter per direction and thread: iconv descriptors keep shift state
// and must not be shared between threads.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts 'size' bytes at 'in'; false on invalid or unconvertible input.
    bool Convert(const char* in, size_t size, std::string& out) {
        if (m_cd == reinterpret_cast<iconv_t>(-1)) return false;
        // Clears any shift state that an earlier failed call left on this thread's descriptor.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        // Starts with four output bytes per input byte plus some slack; on E2BIG the loop below
        // doubles the buffer.
        out.assign(size * 4 + 16, '\0');
        char* src = const_cast<char*>(in);
        size_t srcLeft = size;
        char* dst = out.data();
        size_t dstLeft = out.size();
        while (srcLeft > 0) {
            if (iconv(m_cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) {
                if (errno != E2BIG) return false;
                // Resizing may move the buffer, so the write position is kept as an offset and
                // rebuilt afterwards.
                size_t used = static_cast<size_t>(dst - out.data());
                out.resize(out.size() * 2);
                dst = out.data() + used;
                dstLeft = out.size() - used;
            }
        }
        // Flushes any closing shift sequence before the output is trimmed to the bytes actually
        // written.
        if (iconv(m_cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1)) return false;
        out.resize(static_cast<size_t>(dst - out.data()));
        return true;
    }

private:
    iconv_t m_cd;
};

}  // namespace

std::string GbkToUtf8(std::string_view gbk, bool* ok) {
    if (ok) *ok = true;
    if (IsAscii(gbk)) return std::string(gbk);
    thread_local Converter converter("UTF-8", "GBK");
    std::string out;
    if (converter.Convert(gbk.data(), gbk.size(), out)) return out;
    if (ok) *ok = false;
    return std::string(gbk);
}

std::string Utf8ToGbk(std::string_view utf8, bool* ok) {
    if (ok) *ok = true;
    if (IsAscii(utf8)) return std::string(utf8);
    thread_local Converter converter("GBK", "UTF-8");
    std::string out;
    if (converter.Convert(utf8.data(), utf8.size(), out)) return out;
    if (ok) *ok = false;
    return std::string(utf8);
}

std::wstring GbkToWide(std::string_view gbk, bool* ok) {
    thread_local Converter converter("WCHAR_T", "GBK");
    std::string bytes;
    if (!converter.Convert(gbk.data(), gbk.size(), bytes)) {
        if (ok) *ok = false;
        return std::wstring();
    }
    if (ok) *ok = true;
    // With a 4-byte wchar_t, 8 output bytes make 2 characters.
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

std::string WideToGbk(std::wstring_view wide, bool* ok) {
    thread_local Converter converter("GBK", "WCHAR_T");
    std::string out;
    if (!converter.Convert(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t), out)) {
        if (ok) *ok = false;
        return std::string();
    }
    if (ok) *ok = true;
    return out;
}

}  // namespace platform

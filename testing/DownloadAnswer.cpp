/*
 * Lays out one answer message: a zeroed 41-byte head, then the name, then the data.
 */
#include "testing/DownloadAnswer.h"

#include <algorithm>

#include "core/ByteOrder.h"
#include "testing/ClientFolder.h"

std::vector<uint8_t> DownloadAnswer(const std::string& name, const std::string& data, uint32_t flags, uint32_t check,
                                    FileKey key) {
    // With a 3-character name and 5 data bytes, the message is 41 + 3 + 5 = 49 bytes.
    std::vector<uint8_t> m(41 + name.size() + data.size(), 0);
    // A key of 0 means the name's own key.
    WriteU64(m.data() + 8, key ? key : KeyOf(name));
    WriteU32(m.data() + 20, flags);
    WriteU32(m.data() + 32, check);
    m[40] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), m.begin() + 41);
    std::copy(data.begin(), data.end(), m.begin() + 41 + name.size());
    return m;
}

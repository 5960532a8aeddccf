// Shared pieces of the resource manager's source files: the failure-report
// texts and lines, the name key, and the debug texts (GBK bytes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/Types.h"

namespace resource {

// Source name and lines of the failure reports.
constexpr const char* kSource = "Stream";
constexpr int kLineConstructor = 455;
constexpr int kLineOpenTextureFile = 956;
constexpr int kLineOpenDataFile = 1059;
constexpr int kLineHasFileInLocalQarByName = 1083;
constexpr int kLineHasFileInServer = 1098;
constexpr int kLineHasFileInLocalQarByKey = 1138;
constexpr int kLineAdd = 1229;
constexpr int kLineAddHash = 1281;
constexpr int kLineAddGmCustomDatHash = 1445;
constexpr int kLineAddGmCustomTexHash = 1527;
constexpr int kLineClear = 1554;
constexpr int kLineOnDownloadedFile = 1866;
constexpr int kLineSaveDownloadedFileToQar = 1952;

// Debug texts of the answer checks: "Hash校验错误:", "数据校验错误:" and
// "收到的文件Hash错误:" in GBK, with the keys as signed 64-bit decimals.
#define RESOURCE_TEXT_KEY_MISMATCH "Hash\xD0\xA3\xD1\xE9\xB4\xED\xCE\xF3:%lld,%lld,%.*s"
#define RESOURCE_TEXT_CHECK_MISMATCH "\xCA\xFD\xBE\xDD\xD0\xA3\xD1\xE9\xB4\xED\xCE\xF3:%lld,%.*s"
#define RESOURCE_TEXT_NOT_PENDING "\xCA\xD5\xB5\xBD\xB5\xC4\xCE\xC4\xBC\xFE" "Hash\xB4\xED\xCE\xF3:%lld,"

}  // namespace resource

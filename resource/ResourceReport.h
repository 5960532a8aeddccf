// The names and numbers under which the resource manager reports a failure
// to the host (ReportException: source name, "Class::Method", line). They are
// fixed here rather than taken from __LINE__: hosts file and match crash
// reports by these values, so they must not change when the code moves.
#pragma once

namespace resource {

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

}  // namespace resource

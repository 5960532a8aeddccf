// Paths and names the resource manager builds from outside values: the
// client folder, the sub-folder and download-folder names of the host,
// configuration values, resource names from the host and the sound table,
// and the names inside download answers. Everything here is a pure check or
// a bounded format; nothing touches the file system.
//
// Names are GBK: a lead byte 0x81..0xFE followed by a trail byte forms one
// character, and a trail byte that happens to be '\' (0x5C) or an ASCII
// letter is part of that character, never a separator or a letter. Paths
// split into names as the packages split them (package/QarPath.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace resource {

// snprintf into a fixed buffer. A result that would not fit is refused: the
// buffer is left empty and false is returned, so a path is never cut short
// into the name of some other file.
bool FormatPath(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// A folder name that may be put below the client folder (sub-folder,
// download folder): not empty or blank, not absolute (no leading separator,
// no drive colon) and without ".." components.
bool IsFolderBelowClient(const char* name);

// A resource name given to OpenTextureFile or OpenDataFile: not null or
// empty, no leading separator, no drive colon, no "." or ".." component.
bool IsSafeResourceName(const char* name);

// A file name inside a package as a download answer carries it: every
// component is a name the package writer stores (qar::IsStorableName: 1 to
// 32 bytes, neither "." nor "..", no half character at its end), and there
// is no drive colon or NUL. (An empty first component is a leading
// separator.)
bool IsSafePackagePath(std::string_view name);

// Download paths and keys sent to the host and the server: every ASCII
// capital made small and every '\' turned into '/', byte by byte. The trail
// byte of a GBK character is changed like any other byte: that is the form
// the server's side of the protocol expects, and GBK-aware handling belongs
// to local file access only (platform/win paths, ForwardSlashes below).
std::string ServerLower(std::string_view name);
std::string ServerSlashes(std::string_view path);

// Separators '\' turned into '/' in a local path; GBK characters stay whole.
std::string ForwardSlashes(std::string_view path);

}  // namespace resource

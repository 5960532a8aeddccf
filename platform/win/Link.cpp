/*
 * Resolves the path the way other file calls do, strips trailing slashes so lstat sees the link
 * itself, then tests for one.
 */
#include "platform/win/Link.h"

#include <sys/stat.h>

#include "platform/win/Path.h"

namespace platform {

bool IsSymbolicLink(const char* path) {
    if (!path || !*path) return false;
    std::string native = ResolvePath(path);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    struct stat st;
    return lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace platform

// Files written into one folder through a handle on it. The folder is
// resolved once; entries are single names, created and renamed relative to
// the handle, never reached through a symbolic link; an existing entry is
// matched ASCII-case-insensitively, as every other file call matches it.
// Bulk extraction writes thousands of files this way without resolving the
// whole path again for each one.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

namespace platform {

class CFolder {
public:
    CFolder() = default;
    ~CFolder();
    CFolder(const CFolder&) = delete;
    CFolder& operator=(const CFolder&) = delete;

    // Opens an existing folder (an engine path; "" is the working folder).
    bool Open(const char* path);
    // Opens the subfolder 'name' of 'parent', creating it when missing. Fails
    // when the entry is a symbolic link (*isLink set) or not a folder.
    bool OpenChild(CFolder& parent, const char* name, bool* isLink = nullptr);
    bool IsOpen() const { return m_fd >= 0; }

    // Creates a new, empty file under a unique temporary name (returned in
    // 'temporary'); its descriptor, or -1.
    int CreateTemporary(std::string& temporary);
    // Renames the temporary file over the entry 'name' (GBK, one component).
    // A symbolic link there is replaced itself, never written through.
    bool Replace(const std::string& temporary, const char* name);
    void Remove(const std::string& temporary);

private:
    // The name on disk for 'name': an existing entry that matches it, else
    // the name converted for the file system.
    std::string Match(const char* name);
    void Remember(const std::string& native);

    int m_fd = -1;
    bool m_listed = false;
    std::unordered_map<std::string, std::string> m_names;  // lower-cased -> on disk
};

// Writes all size bytes to a descriptor (such as CreateTemporary's), going
// on after short writes and interruptions; false on any failure.
bool WriteAll(int fd, const void* data, size_t size);
// Forces what was written to the descriptor to the disk (before a rename
// makes it visible under its name); false on failure.
bool SyncFile(int fd);

}  // namespace platform

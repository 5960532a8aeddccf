// CFolderIndex: the names below a short list of folders, for lookups that
// try each folder in turn for the same relative name (the loose-file folders
// of the key catalogues). Opening "folder\name" folder by folder costs a
// path resolution and a failed open in every folder before the hit; the
// index answers from memory which folder holds the name and under which
// exact native path, so a miss costs no system call per folder and a hit
// costs one open.
//
// Freshness: every indexed folder is watched with inotify, and so is the
// parent of each root folder (to see a root folder appear, vanish or change
// case). Each lookup first drains the pending events (one non-blocking read:
// the only system call of a miss) and lists again just the folders they
// name, so a file created, deleted or renamed by any process, a new
// sub-folder or a changed case is seen by the very next lookup. An
// overflowed event queue lists every root again. That read stays on every
// lookup: asking whether events wait (poll, epoll, FIONREAD) is a system
// call as well, and a thread waiting on the queue to raise a flag would
// leave a moment in which a change already made is not yet seen. A hit
// costs the read, then open, one fstat (which also gives the stream its
// size) and the stream's own read and close.
//
// Limits, each answered by the exact folder-by-folder probe instead of the
// index: no inotify (or no watch left under the system's limit) for a root;
// a root whose parent folder cannot be watched; a name matching several
// entries that differ only in case, or passing through a symbolic link; a
// name with "." or ".." components. The results are those of
// platform::OpenFile(folder + "\" + name, "rb") tried in folder order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

class CFolderIndex {
public:
    CFolderIndex();
    ~CFolderIndex();
    CFolderIndex(const CFolderIndex&) = delete;
    CFolderIndex& operator=(const CFolderIndex&) = delete;

    // Replaces the folders (engine paths), in lookup order. Nothing is read
    // until the first lookup.
    void SetFolders(const std::vector<std::string>& folders);

    // Opens 'name' (an engine path relative to the folders) for binary
    // reading in the first folder that holds it as a regular file; null when
    // none does. size, when given, receives the opened file's size from the
    // check that made sure it is a regular file.
    FILE* OpenFirst(std::string_view name, int64_t* size = nullptr);

    // False when the index works without inotify (every lookup probes).
    bool Watching() const { return m_inotify >= 0; }

private:
    struct Node;
    struct Entry {
        std::string diskName;  // the name on disk
        bool directory = false;
        bool ambiguous = false;  // several names differ only in case, or a symbolic link
        std::unique_ptr<Node> child;
    };
    struct Node {
        std::string nativePath;
        int watch = -1;
        std::unordered_map<std::string, Entry> entries;  // ASCII-lower-cased name -> entry
    };
    enum class State { Stale, Indexed, Missing, Probe };
    struct Root {
        std::string enginePath;
        std::string parentPath;   // native, resolved
        std::string lowerName;    // last component, lower-cased
        State state = State::Stale;
        int parentWatch = -1;
        std::unique_ptr<Node> tree;
    };

    void DrainEvents();
    void Build(Root& root);
    bool Scan(Node& node, Root& root);
    void Unwatch(Node& node);
    void Drop(Root& root);
    FILE* Probe(const Root& root, std::string_view name, int64_t* size);
    FILE* OpenIn(const Root& root, std::string_view name, int64_t* size);

    std::mutex m_mutex;
    int m_inotify = -1;
    std::vector<std::unique_ptr<Root>> m_roots;
    std::unordered_map<int, std::pair<Node*, Root*>> m_folderWatches;
    std::unordered_map<int, std::vector<Root*>> m_parentWatches;
    // Scratch of a lookup, kept between lookups (under m_mutex) so that a
    // hit allocates nothing for its path.
    std::vector<std::string_view> m_parts;
    std::string m_lower, m_path;
};

}  // namespace platform

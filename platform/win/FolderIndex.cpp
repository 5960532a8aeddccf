/*
 * Implements CFolderIndex: Build resolves a root, watches its parent and itself, and Scan lists
 * its tree into Nodes keyed by lower-cased name with one inotify watch per folder; OpenFirst then
 * walks those Nodes. DrainEvents, run at the start of every lookup, maps each event's watch
 * descriptor through m_parentWatches and m_folderWatches to either drop a root back to Stale or
 * list one folder again. A root whose index cannot be built is left in Probe and answered through
 * OpenFile. SetFolders and OpenFirst hold m_mutex, which also guards the scratch buffers.
 */
#include "platform/win/FolderIndex.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_set>

#include "platform/win/File.h"
#include "platform/win/Path.h"

namespace platform {
namespace {

// IN_ONLYDIR makes a watch fail on anything but a folder; the events cover entries appearing,
// vanishing and being renamed, and the watched folder itself going.
constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                   IN_MOVE_SELF | IN_ONLYDIR;
// IN_IGNORED also arrives when a watch is removed, whether by the kernel or by inotify_rm_watch.
constexpr uint32_t kSelfGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

// The components of a native relative path; false for "." or ".." ones,
// which the index does not resolve.
bool SplitNative(std::string_view path, std::vector<std::string_view>& parts) {
    // Empty components from doubled or trailing slashes are skipped: "a//b/" gives {"a","b"},
    // while an empty path gives no parts and false.
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part == "." || part == "..") return false;
        if (!part.empty()) parts.push_back(part);
        start = end + 1;
    }
    return !parts.empty();
}

}  // namespace

// On failure m_inotify stays negative, and Build then leaves every root probing.
CFolderIndex::CFolderIndex() { m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }

CFolderIndex::~CFolderIndex() {
    if (m_inotify >= 0) close(m_inotify);
}

void CFolderIndex::SetFolders(const std::vector<std::string>& folders) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Drop removes the folder watches; parent watches go separately because Unwatch never removes
    // a watch that is some root's parent.
    for (auto& root : m_roots) Drop(*root);
    for (auto& [watch, roots] : m_parentWatches) inotify_rm_watch(m_inotify, watch);
    m_parentWatches.clear();
    m_roots.clear();
    std::unordered_set<std::string> seen;
    for (const std::string& folder : folders) {
        // A folder listed twice answers nothing the first one did not.
        if (!seen.insert(folder).second) continue;
        auto root = std::make_unique<Root>();
        root->enginePath = folder;
        m_roots.push_back(std::move(root));
    }
}

FILE* CFolderIndex::OpenFirst(std::string_view name, int64_t* size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string native = ToNativePath(name);
    m_parts.clear();
    // The parts are views into native, valid only during this call; they are cleared at the start
    // of each lookup.
    const bool indexable = SplitNative(native, m_parts);
    // Drained before any root is consulted, so a change made before this call is already
    // reflected.
    DrainEvents();
    for (auto& root : m_roots) {
        // New roots and roots dropped by an event are built here, lazily; Build leaves them
        // Indexed, Missing or Probe.
        if (root->state == State::Stale) Build(*root);
        FILE* file = nullptr;
        // A Missing root is skipped for indexable names, since its parent's watch reports it
        // appearing; a name with "." or ".." probes every root, whatever its state.
        if (root->state == State::Probe || !indexable) {
            file = Probe(*root, name, size);
        } else if (root->state == State::Indexed) {
            file = OpenIn(*root, name, size);
        }
        // The first root that yields a file wins, in the order given to SetFolders.
        if (file) return file;
    }
    return nullptr;
}

FILE* CFolderIndex::Probe(const Root& root, std::string_view name, int64_t* size) {
    std::string path = root.enginePath;
    path += '\\';
    path += name;
    return OpenFile(path.c_str(), "rb", size);
}

// Walks m_parts down the root's tree. The lower-cased component and the
// native path are built in buffers the index keeps, so a hit allocates
// nothing here.
FILE* CFolderIndex::OpenIn(const Root& root, std::string_view name, int64_t* size) {
    const Node* node = root.tree.get();
    for (size_t i = 0; i < m_parts.size(); ++i) {
        // m_lower is reused, so once it has grown no allocation happens per component.
        m_lower.assign(m_parts[i]);
        for (char& c : m_lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        auto found = node->entries.find(m_lower);
        if (found == node->entries.end()) return nullptr;
        const Entry& entry = found->second;
        // An ambiguous entry at any depth hands this root to the exact probe.
        if (entry.ambiguous) return Probe(root, name, size);
        if (i + 1 == m_parts.size()) {
            // The last component must be a file; a folder there is a miss in this root, and the
            // next root is tried.
            if (entry.directory) return nullptr;
            m_path.assign(node->nativePath);
            m_path += '/';
            m_path += entry.diskName;
            // The open can still fail, for example when the file went after the drain; null then
            // moves on to the next root.
            return OpenNativeFile(m_path.c_str(), "rb", size);
        }
        if (!entry.directory) return nullptr;
        node = entry.child.get();
    }
    return nullptr;
}

void CFolderIndex::Build(Root& root) {
    // Set first, so each early return below that does not set Missing or Indexed leaves the root
    // probing.
    root.state = State::Probe;
    if (m_inotify < 0) return;
    std::string native = ResolvePath(root.enginePath);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    size_t slash = native.rfind('/');
    root.parentPath = slash == std::string::npos ? "." : (slash == 0 ? "/" : native.substr(0, slash));
    root.lowerName = AsciiLowerString(slash == std::string::npos ? native : native.substr(slash + 1));
    // The parent tells when the root appears, vanishes or changes case.
    if (root.parentWatch < 0) {
        int watch = inotify_add_watch(m_inotify, root.parentPath.c_str(), kFolderEvents);
        // Without a parent watch the root cannot see itself appear or vanish, so it stays probing.
        if (watch < 0) return;
        root.parentWatch = watch;
        // Roots sharing a parent get the same watch descriptor from inotify, hence a list per
        // descriptor.
        m_parentWatches[watch].push_back(&root);
    }
    struct stat st;
    // stat follows links, so a link to a folder is indexed; a missing root waits for its parent's
    // event to drop it back to Stale.
    if (stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        root.state = State::Missing;
        return;
    }
    root.tree = std::make_unique<Node>();
    root.tree->nativePath = native;
    root.tree->watch = inotify_add_watch(m_inotify, native.c_str(), kFolderEvents);
    // A descriptor already indexed means this folder is also reached through another root's tree;
    // one Node per watch is kept, so this root probes instead.
    if (root.tree->watch < 0 || m_folderWatches.count(root.tree->watch) || !Scan(*root.tree, root)) {
        Drop(root);
        // Drop leaves Stale, which would rebuild on every lookup; Probe stops that.
        root.state = State::Probe;
        return;
    }
    // Registered only after the whole scan succeeded.
    m_folderWatches[root.tree->watch] = {root.tree.get(), &root};
    root.state = State::Indexed;
}

// Lists node again, keeping the subtrees of folders that are still there and
// listing new folders below it (a work list, however deep the tree). False
// when a folder cannot be watched: the root then falls back to probing.
bool CFolderIndex::Scan(Node& top, Root& root) {
    std::vector<Node*> work{&top};
    while (!work.empty()) {
        Node& node = *work.back();
        work.pop_back();
        std::unordered_map<std::string, Entry> old;
        // The previous entries are kept aside so sub-folders still present keep their Node and
        // watch.
        old.swap(node.entries);
        DIR* dir = opendir(node.nativePath.c_str());
        if (!dir) {
            for (auto& [name, entry] : old) {
                if (entry.child) Unwatch(*entry.child);
            }
            continue;  // gone meanwhile: its parent's event lists that one again
        }
        while (dirent* d = readdir(dir)) {
            std::string diskName = d->d_name;
            if (diskName == "." || diskName == "..") continue;
            unsigned char type = d->d_type;
            // Some file systems leave d_type unset; the entry is then checked without following
            // links.
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                // Anything that is neither folder nor link counts as a file; the open decides
                // whether it is regular.
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
            }
            auto [slot, inserted] = node.entries.try_emplace(AsciiLowerString(diskName));
            Entry& entry = slot->second;
            // A second name with the same lower-cased key, or any link, marks the key ambiguous:
            // "Keys.dat" and "keys.DAT" both land on "keys.dat".
            if (!inserted || type == DT_LNK) {
                entry.ambiguous = true;
                continue;
            }
            entry.diskName = diskName;
            entry.directory = type == DT_DIR;
        }
        closedir(dir);
        for (auto& [lower, entry] : node.entries) {
            if (!entry.directory || entry.ambiguous) continue;
            auto previous = old.find(lower);
            // A subtree is kept only for the identical disk name; a case change builds a new Node,
            // since its native path differs.
            if (previous != old.end() && previous->second.child && previous->second.diskName == entry.diskName) {
                entry.child = std::move(previous->second.child);
                continue;
            }
            entry.child = std::make_unique<Node>();
            entry.child->nativePath = node.nativePath + "/" + entry.diskName;
            int watch = inotify_add_watch(m_inotify, entry.child->nativePath.c_str(), kFolderEvents);
            if (watch < 0 || m_folderWatches.count(watch)) {
                entry.child.reset();
                // Old subtrees not carried over are unwatched before giving up; the caller drops
                // the rest of the tree.
                for (auto& [name, gone] : old) {
                    if (gone.child) Unwatch(*gone.child);
                }
                return false;
            }
            entry.child->watch = watch;
            m_folderWatches[watch] = {entry.child.get(), &root};
            work.push_back(entry.child.get());
        }
        // Children still here belong to folders that went or were renamed.
        for (auto& [name, entry] : old) {
            if (entry.child) Unwatch(*entry.child);
        }
    }
    return true;
}

void CFolderIndex::Unwatch(Node& top) {
    std::vector<Node*> work{&top};
    while (!work.empty()) {
        Node* node = work.back();
        work.pop_back();
        if (node->watch >= 0) {
            // A folder that is also some root's parent keeps its watch.
            if (!m_parentWatches.count(node->watch)) inotify_rm_watch(m_inotify, node->watch);
            // The mapping goes whether or not the kernel watch was kept.
            m_folderWatches.erase(node->watch);
            node->watch = -1;
        }
        for (auto& [name, entry] : node->entries) {
            if (entry.child) work.push_back(entry.child.get());
        }
    }
}

void CFolderIndex::Drop(Root& root) {
    if (root.tree) Unwatch(*root.tree);
    root.tree.reset();
    // Stale makes the next lookup build the root again.
    root.state = State::Stale;
}

void CFolderIndex::DrainEvents() {
    if (m_inotify < 0) return;
    alignas(inotify_event) char buffer[16384];
    // Collected so a folder with many events is listed once, after the whole queue has been read.
    std::unordered_set<int> changed;
    for (;;) {
        ssize_t n = read(m_inotify, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Each record is the header plus len bytes of padded name; only complete headers are read.
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost, so every root is rebuilt and the folders already named need no
                // separate listing.
                for (auto& root : m_roots) Drop(*root);
                changed.clear();
                continue;
            }
            auto parent = m_parentWatches.find(event->wd);
            if (parent != m_parentWatches.end()) {
                // Events about the parent folder itself carry no name.
                const std::string name = event->len ? AsciiLowerString(event->name) : std::string();
                const bool parentGone = (event->mask & kSelfGone) != 0;
                for (Root* root : parent->second) {
                    if (parentGone) root->parentWatch = -1;  // watched again at the next build
                    // Any create, delete or rename naming the root drops it; the comparison is
                    // lower-cased, so renaming "Keys" to "KEYS" is seen too.
                    if (parentGone || name == root->lowerName) Drop(*root);
                }
                // Erased only after the loop over its roots has finished.
                if (parentGone) m_parentWatches.erase(parent);
            }
            // One descriptor can be both a root's parent and an indexed folder, so both maps are
            // checked.
            auto folder = m_folderWatches.find(event->wd);
            if (folder == m_folderWatches.end()) continue;
            auto [node, root] = folder->second;
            if (event->mask & kSelfGone) {
                // A sub-folder's own removal also reaches its parent's list.
                if (node == root->tree.get()) Drop(*root);
                continue;
            }
            changed.insert(event->wd);
        }
    }
    for (int watch : changed) {
        auto folder = m_folderWatches.find(watch);
        if (folder == m_folderWatches.end()) continue;  // dropped by an earlier one
        auto [node, root] = folder->second;
        // A root that cannot be listed probes from then on, until a parent event or an overflow
        // drops it again.
        if (!Scan(*node, *root)) {
            Drop(*root);
            root->state = State::Probe;
        }
    }
}

}  // namespace platform

/*
 * Turns engine paths into native ones and matches each missing component to an existing name
 * ignoring ASCII case. ToNativePath only rewrites bytes; ResolveNativePath then walks the
 * components, keeping names that exist as given and asking a shared directory cache for the rest.
 * The cache keeps one listing per directory under a mutex and reloads it when the directory's
 * modification time or inode changes; ClearPathCache empties it.
 */
#include "platform/win/Path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/codepage/CodePage.h"
#include "platform/codepage/GbkChar.h"

namespace platform {
namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Listings of directories, keyed by lower-cased name, reused while the
// directory's modification time stays the same. A miss in a large folder
// then costs one stat instead of reading the whole folder again.
class DirectoryCache {
public:
    // Finds the entry of 'directory' whose name equals 'name' ignoring ASCII
    // case. When several do, the one that sorts first wins, so the answer is
    // the same on every machine.
    bool Find(const std::string& directory, std::string_view name, std::string& found) {
        struct stat st;
        // An empty directory means the working directory; a missing path or a non-directory ends
        // the search with no match.
        if (stat(directory.empty() ? "." : directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        Listing& listing = m_listings[directory];
        // The inode is compared too, so a folder replaced by another with the same modification
        // time is read again.
        if (!listing.valid || listing.mtimeSec != st.st_mtim.tv_sec || listing.mtimeNsec != st.st_mtim.tv_nsec ||
            listing.inode != st.st_ino) {
            // The operator[] above has already added this directory, so the limit counts it;
            // clearing drops the entry just referenced, which is why this lookup reads the folder
            // without touching the cache.
            if (m_listings.size() > kMaxDirectories) {
                m_listings.clear();
                return FindUncached(directory, name, found);
            }
            Load(directory, listing);
            listing.mtimeSec = st.st_mtim.tv_sec;
            listing.mtimeNsec = st.st_mtim.tv_nsec;
            listing.inode = st.st_ino;
        }
        auto it = listing.names.find(AsciiLowerString(name));
        if (it == listing.names.end()) return false;
        found = it->second;
        return true;
    }

    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listings.clear();
    }

private:
    static constexpr size_t kMaxDirectories = 512;

    struct Listing {
        bool valid = false;
        time_t mtimeSec = 0;
        long mtimeNsec = 0;
        ino_t inode = 0;
        std::unordered_map<std::string, std::string> names;  // lower-cased -> on disk
    };

    static void Load(const std::string& directory, Listing& listing) {
        listing.names.clear();
        listing.valid = true;
        DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
        // A folder that cannot be opened stays an empty but valid listing, so its misses are
        // cached until its time changes.
        if (!dir) return;
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            auto [it, inserted] = listing.names.emplace(AsciiLowerString(name), name);
            // Of names differing only in case the byte-wise smallest wins: "README" beats "Readme"
            // because 'E' sorts before 'e'.
            if (!inserted && name < it->second) it->second = name;
        }
        closedir(dir);
    }

    static bool FindUncached(const std::string& directory, std::string_view name, std::string& found) {
        Listing listing;
        Load(directory, listing);
        auto it = listing.names.find(AsciiLowerString(name));
        if (it == listing.names.end()) return false;
        found = it->second;
        return true;
    }

    std::mutex m_mutex;
    std::unordered_map<std::string, Listing> m_listings;
};

DirectoryCache& Cache() {
    static DirectoryCache cache;
    return cache;
}

}  // namespace

std::string AsciiLowerString(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

std::string ToNativePath(std::string_view enginePath) {
    std::string separated;
    separated.reserve(enginePath.size());
    size_t i = 0;
    // A leading backslash only means that an empty folder was put in front of
    // the rest; it must not turn into the file-system root.
    while (i < enginePath.size() && enginePath[i] == '\\') ++i;
    while (i < enginePath.size()) {
        unsigned char c = static_cast<unsigned char>(enginePath[i]);
        // A GBK lead byte with a valid trail is copied as a pair, so a trail byte of 0x5C stays a
        // backslash.
        if (IsGbkLeadByte(c) && i + 1 < enginePath.size() &&
            IsGbkTrailByte(static_cast<unsigned char>(enginePath[i + 1]))) {
            separated.push_back(enginePath[i]);
            separated.push_back(enginePath[i + 1]);
            i += 2;
            continue;
        }
        separated.push_back(c == '\\' ? '/' : static_cast<char>(c));
        ++i;
    }
    return GbkToUtf8(separated);
}

std::string ResolveNativePath(std::string_view nativePath) {
    std::string path(nativePath);
    // An exact match, found with lstat so a dangling link counts, skips the per-component walk.
    if (path.empty() || Exists(path)) return path;

    std::string resolved;
    size_t pos = 0;
    if (path[0] == '/') {
        resolved = "/";
        pos = 1;
    }
    // Empty components from doubled or trailing slashes are skipped; the loop ends after the
    // component that reaches the end.
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        std::string_view component(path.data() + pos, end - pos);
        if (!component.empty()) {
            std::string candidate = resolved;
            if (!candidate.empty() && candidate.back() != '/') candidate.push_back('/');
            std::string name(component);
            std::string match;
            if (name == "." || name == ".." || Exists(candidate + name)) {
                candidate += name;
            } else if (Cache().Find(resolved, name, match)) {
                candidate += match;
            } else {
                // Nothing matches: keep this component and the rest as given.
                return candidate + path.substr(pos);
            }
            resolved = std::move(candidate);
        }
        if (end == path.size()) break;
        pos = end + 1;
    }
    // A trailing slash of the input is put back, since components never carry it.
    if (path.back() == '/' && !resolved.empty() && resolved.back() != '/') resolved.push_back('/');
    return resolved;
}

std::string ResolvePath(std::string_view enginePath) { return ResolveNativePath(ToNativePath(enginePath)); }

void ClearPathCache() { Cache().Clear(); }

}  // namespace platform

#include "tools/clientcheck/ClientCheck.h"

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <set>

#include "package/KeyCatalogue.h"
#include "package/NameKey.h"
#include "package/Qar.h"
#include "platform/codepage/CodePage.h"
#include "platform/win/File.h"
#include "platform/win/Path.h"
#include "texture/LibraryTable.h"
#include "tools/clientcheck/ImageCheck.h"
#include "tools/clientcheck/SupportFiles.h"
#include "tools/qar/Check.h"
#include "tools/qar/Terminal.h"

namespace {

constexpr int kMaxFolderDepth = 64;     // loose folders nest a few levels; links are never followed
constexpr size_t kMaxListedKeys = 20;   // per catalogue and kind, before a count stands for the rest
constexpr size_t kCatalogueSuffix = 9;  // ".qar.hash"

// Both helpers compare ASCII case-insensitively, like the engine's lookups. A text shorter than
// the suffix or prefix never matches.
bool EndsWithIgnoringCase(const std::string& text, const char* suffix) {
    const std::string tail(suffix);
    return text.size() >= tail.size() &&
           platform::EqualsIgnoreAsciiCase(std::string_view(text).substr(text.size() - tail.size()), tail);
}

bool StartsWithIgnoringCase(const std::string& text, const char* prefix) {
    const std::string head(prefix);
    return text.size() >= head.size() &&
           platform::EqualsIgnoreAsciiCase(std::string_view(text).substr(0, head.size()), head);
}

// Calls file(relative) for every file below 'folder' (an engine path), the
// relative path joined with '\'. Symbolic links are not followed.
void WalkFolder(const std::string& folder, const std::string& relative, int depth,
                const std::function<void(const std::string&)>& file) {
    // Deeper folders are skipped silently, which bounds the recursion.
    if (depth > kMaxFolderDepth) return;
    const std::string here = relative.empty() ? folder : folder + "\\" + relative;
    // FindFiles is used the same way in ScanPackages and CheckCatalogues, where its results may be
    // folders or symbolic links, so both are tested here as well.
    for (const platform::FindData& found : platform::FindFiles((here + "\\*").c_str())) {
        if (found.isSymlink) continue;
        const std::string path = relative.empty() ? found.name : relative + "\\" + found.name;
        if (found.isDirectory)
            WalkFolder(folder, path, depth + 1, file);
        else
            file(path);
    }
}

// Whether the texture manager's file names reach a path: LIBRARY\NNN\NNNNN.tex
// with a library of the table (compared as the lookups compare, ignoring
// ASCII case) and NNN the index divided by 100.
bool LibraryReaches(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Splits on '\' only: "A\B\C" gives three parts, and a trailing '\' adds an empty last part.
    for (size_t slash; (slash = path.find('\\', start)) != std::string::npos; start = slash + 1) {
        parts.push_back(path.substr(start, slash - start));
    }
    parts.push_back(path.substr(start));
    // The name must be five digits and ".tex", nine characters. For example, "LIB\012\01234.tex"
    // gives index 1234, and 1234 / 100 = 12, so the folder must be "012".
    if (parts.size() != 3 || parts[2].size() != 9 || !EndsWithIgnoringCase(parts[2], ".tex")) return false;
    int index = 0;
    for (int i = 0; i < 5; ++i) {
        const char c = parts[2][i];
        if (c < '0' || c > '9') return false;
        index = index * 10 + (c - '0');
    }
    char folder[16];
    snprintf(folder, sizeof folder, "%03d", index / 100);
    // The folder is compared with case. Indexes above 0xFFFF are rejected.
    if (index > 0xFFFF || parts[1] != folder) return false;
    for (const auto& [number, name] : LibraryTable()) {
        if (platform::EqualsIgnoreAsciiCase(name, parts[0])) return true;
    }
    return false;
}

// Prints the key as 0x followed by 16 uppercase hex digits, zero-padded.
std::string KeyText(FileKey key) {
    char text[24];
    snprintf(text, sizeof text, "0x%016" PRIX64, static_cast<uint64_t>(key));
    return text;
}

bool g_progressShown = false;

void ShowProgress(size_t done, size_t total) {
    // "\r\033[K" moves to the start of the line and erases it, so each count overwrites the last
    // one.
    fprintf(stderr, "\r\033[Kimages %zu/%zu", done, total);
    fflush(stderr);
    g_progressShown = true;
}

}  // namespace

struct CClientCheck::sPackage_t {
    std::string name;  // file name in Data (GBK)
    std::string path;  // engine path
    std::string shown;
    bool catalogued = false;
    std::map<FileKey, std::string> keys;  // name key -> package path, as lookups by key see the files
    std::vector<std::string> images;      // package paths of the .tex files
};

// The folder is converted to GBK, and trailing '/' or '\' are dropped, but a one-character root
// such as "/" is kept.
CClientCheck::CClientCheck(const std::string& folder, CFindings& findings)
    : m_root(platform::Utf8ToGbk(folder)), m_findings(findings) {
    while (m_root.size() > 1 && (m_root.back() == '/' || m_root.back() == '\\')) m_root.pop_back();
}

CClientCheck::~CClientCheck() = default;

void CClientCheck::Run(int threads, bool progress) {
    std::vector<std::string> paths;
    // ScanPackages must fill m_packages before CheckCatalogues marks them catalogued. The warning
    // loop relies on those marks.
    ScanPackages();
    for (const auto& package : m_packages) paths.push_back(package->path);
    CImageCheck images(paths, m_findings);
    CheckCatalogues(images);
    for (const auto& package : m_packages) {
        if (!package->catalogued) {
            m_findings.Add(
                eSeverity::Warning, package->shown,
                "no key catalogue (Texture*.qar.hash or Data*.qar.hash beside it) names it: the engine never "
                "opens this package");
        }
    }
    // The image jobs run only after CheckCatalogues has queued all of them.
    images.Run(threads, progress ? &ShowProgress : nullptr);
    if (g_progressShown) fprintf(stderr, "\r\033[K");
    CheckSupportFiles(m_root, m_findings);
}

void CClientCheck::ScanPackages() {
    // A package that cannot be read still has its tree read and stays in the list, so catalogues
    // can match it.
    for (const platform::FindData& found : platform::FindFiles(EnginePath("Data\\*.qar").c_str())) {
        if (found.isDirectory || found.isSymlink) continue;
        auto package = std::make_unique<sPackage_t>();
        package->name = found.name;
        package->path = EnginePath("Data\\" + found.name);
        package->shown = "Data/" + ShownPath(found.name);
        sCheckReport_t report;
        // Problems in the report are added even when CheckPackage fails.
        if (!CheckPackage(package->path, report)) {
            m_findings.Add(eSeverity::Error, package->shown, "cannot be read");
        }
        for (const std::string& problem : report.problems) m_findings.Add(eSeverity::Error, package->shown, problem);
        ReadPackageTree(*package);
        m_packages.push_back(std::move(package));
    }
}

// The package's files as lookups by key see them, and names that are not
// GBK text. (qar check has named the names extraction refuses and the files
// whose keys collide.)
void CClientCheck::ReadPackageTree(sPackage_t& package) {
    CQar qar;
    // Without a root the tree cannot be walked, so the package contributes no keys or images.
    if (!qar.Open(package.path.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE) || !qar.GetRoot()) {
        m_findings.Add(eSeverity::Error, package.shown, "the package code cannot open it");
        return;
    }
    auto checkName = [&](const std::string& path, const std::string& own) {
        bool gbk = true;
        platform::GbkToUtf8(own, &gbk);
        if (!gbk) m_findings.Add(eSeverity::Warning, package.shown + ":" + ShownPath(path), "the name is not GBK text");
    };
    // An explicit stack walks the tree depth first. Each entry carries the path prefix of its
    // directory, ending in '\'.
    std::vector<std::pair<const QarDirectory*, std::string>> stack{{qar.GetRoot(), ""}};
    while (!stack.empty()) {
        auto [directory, prefix] = stack.back();
        stack.pop_back();
        for (const auto& [own, sub] : directory->directories) {
            checkName(prefix + own, own);
            stack.emplace_back(sub, prefix + own + "\\");
        }
        // emplace keeps the first path seen for a key, so among files whose keys collide only one
        // path is recorded.
        for (const auto& [own, link] : directory->files) {
            checkName(prefix + own, own);
            package.keys.emplace(link->location->nameKey, prefix + own);
            if (EndsWithIgnoringCase(own, ".tex")) package.images.push_back(prefix + own);
        }
    }
}

void CClientCheck::CheckCatalogues(CImageCheck& images) {
    for (const char* pattern : {"Data\\Texture*.hash", "Data\\Data*.hash"}) {
        // Only Texture catalogues queue image jobs.
        const bool texture = StartsWithIgnoringCase(pattern, "Data\\Texture");
        for (const platform::FindData& found : platform::FindFiles(EnginePath(pattern).c_str())) {
            if (found.isDirectory) continue;
            const std::string shown = "Data/" + ShownPath(found.name);
            std::vector<FileKey> keys;
            if (!ReadKeyCatalogueFile(EnginePath("Data\\" + found.name).c_str(), keys)) {
                m_findings.Add(eSeverity::Error, shown,
                               "not a key catalogue (wrong magic): the engine takes no keys from it");
                continue;
            }
            if (!EndsWithIgnoringCase(found.name, ".qar.hash")) {
                m_findings.Add(eSeverity::Warning, shown, "the name does not end in .qar.hash: it names no package");
                continue;
            }
            // "Texture1.qar.hash" gives the stem "Texture1", which is matched against
            // "Texture1.qar" without regard to case.
            const std::string stem = found.name.substr(0, found.name.size() - kCatalogueSuffix);
            int index = -1;
            // When more than one package matches, the last one wins.
            for (size_t i = 0; i < m_packages.size(); ++i) {
                if (platform::EqualsIgnoreAsciiCase(m_packages[i]->name, stem + ".qar")) index = static_cast<int>(i);
            }
            sPackage_t* package = index >= 0 ? m_packages[index].get() : nullptr;
            if (package) package->catalogued = true;
            // The loose folder the lookups search first.
            std::map<FileKey, std::string> loose;
            const std::string folder = EnginePath("Data\\" + stem);
            // The loose files' keys are computed from their relative paths, as the lookups compute
            // them. Loose images get package index -1.
            WalkFolder(folder, "", 0, [&](const std::string& relative) {
                loose.emplace(ComputeNameKey(relative.c_str()), relative);
                if (texture && EndsWithIgnoringCase(relative, ".tex")) {
                    AddImageJob(images, -1, folder + "\\" + relative, relative,
                                "Data/" + ShownPath(stem + "\\" + relative));
                }
            });
            // Package images are queued only when their Texture catalogue names the package, so
            // uncatalogued packages are not image-checked.
            if (texture && package) {
                for (const std::string& path : package->images)
                    AddImageJob(images, index, path, path, package->shown + ":" + ShownPath(path));
            }
            CompareCatalogue(shown, keys, package, loose, ShownPath(stem));
        }
    }
}

void CClientCheck::CompareCatalogue(const std::string& catalogue, const std::vector<FileKey>& keys,
                                    const sPackage_t* package, const std::map<FileKey, std::string>& loose,
                                    const std::string& folder) {
    // The set removes duplicate keys in the catalogue, and a key held by either the package or the
    // loose folder counts as present.
    const std::set<FileKey> listed(keys.begin(), keys.end());
    size_t missing = 0;
    for (FileKey key : listed) {
        // A key counts as present when the package or the loose folder holds it.
        if ((package && package->keys.count(key)) || loose.count(key)) continue;
        if (++missing <= kMaxListedKeys) {
            m_findings.Add(eSeverity::Warning, catalogue,
                           "lists key " + KeyText(key) + ", which neither " + folder + ".qar nor the folder " + folder +
                               " holds: the engine would ask the server for it");
        }
    }
    if (missing > kMaxListedKeys) {
        m_findings.Add(eSeverity::Warning, catalogue,
                       "and " + std::to_string(missing - kMaxListedKeys) + " more keys that no local file holds");
    }
    // Without a matching package, only the catalogue side is checked.
    if (!package) return;
    size_t omitted = 0;
    for (const auto& [key, path] : package->keys) {
        if (listed.count(key)) continue;
        if (++omitted <= kMaxListedKeys) {
            m_findings.Add(eSeverity::Warning, package->shown + ":" + ShownPath(path),
                           "the key catalogue " + catalogue + " does not list it");
        }
    }
    if (omitted > kMaxListedKeys) {
        m_findings.Add(eSeverity::Warning, package->shown,
                       "and " + std::to_string(omitted - kMaxListedKeys) + " more files the key catalogue " +
                           catalogue + " does not list");
    }
}

void CClientCheck::AddImageJob(CImageCheck& images, int package, const std::string& path, const std::string& relative,
                               const std::string& shown) {
    // The warning does not stop the job: the image is still queued and checked.
    if (!LibraryReaches(relative)) {
        m_findings.Add(eSeverity::Warning, shown,
                       "no image library reaches it (the texture manager names images LIBRARY\\NNN\\NNNNN.tex)");
    }
    images.Add({package, path, shown});
}

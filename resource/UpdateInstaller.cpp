// The update installer: applies the update packages that earlier downloads
// left behind, when the resource manager starts.
//
// Layout, base being the folder that holds the client folder:
//   base\Data\DlTemp\<name>.qar          marker: an update is waiting
//   base\QuayArdent\DnFile\<name>.qar    the update package itself
// An update (tag 188 or 0) carries top-level directories named like a local
// package ("Texture1.qar"), merged into base\QuayArdent\Data\<name>; other
// top-level directories, extracted below base; and top-level files,
// extracted into base. Updates come from outside: a package directory must
// be one plain name ending in ".qar", every extracted name stays below its
// destination, and an update (with its marker) is deleted only when every
// step of it succeeded, so a failed one is tried again at the next start.
// An update whose tree nests more than kMaxUpdateDepth directories deep is
// refused and deleted like one with a foreign tag.
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/DebugTrace.h"
#include "core/Host.h"
#include "package/Qar.h"
#include "package/QarEntryName.h"
#include "package/QarTransfer.h"
#include "platform/codepage/CodePage.h"
#include "platform/win/File.h"
#include "platform/win/Link.h"
#include "platform/win/Path.h"
#include "resource/StreamManager.h"

namespace {

constexpr uint32_t kAcceptedTag = 188;
constexpr uint64_t kTargetDataAreaSize = 0x100000;
constexpr uint32_t kTargetGrowSize = 0x1400000;
constexpr uint32_t kMaxUpdateDepth = 128;  // directory levels below an update's root

enum class eUpdate { Applied, Refused, Failed };

// The folder that holds the client folder, as an engine path; empty when
// there is none that can be used (it would be the file-system root, or the
// client folder does not exist).
std::string InstallerBase() {
    std::string native;
    if (CEngineHostInterface* host = GetHost()) {
        const char* folder = host->GetClientFolder();
        if (!folder || !*folder) return std::string();
        native = platform::ResolvePath(folder);
        char* real = realpath(native.c_str(), nullptr);
        if (!real) return std::string();
        native = real;
        std::free(real);
        size_t slash = native.rfind('/');
        native = slash == std::string::npos ? std::string() : native.substr(0, slash);
    } else {
        // Without a host the client folder is ..\QuayArdent: base is the
        // working directory's parent.
        char* real = realpath("..", nullptr);
        if (!real) return std::string();
        native = real;
        std::free(real);
    }
    if (native.empty() || native == "/") return std::string();
    bool ok = true;
    std::string base = platform::Utf8ToGbk(native, &ok);
    return ok ? base : std::string();
}

// A top-level directory that names a local package: one plain name ending
// in ".qar".
bool IsPackageDirectoryName(const std::string& name) {
    return IsSafeEntryName(name) && name.size() > 4 && name.compare(name.size() - 4, 4, ".qar") == 0;
}

// True when some file lies below 'directory'.
bool HoldsFiles(QarDirectory* directory) {
    std::vector<QarDirectory*> stack{directory};
    while (!stack.empty()) {
        QarDirectory* here = stack.back();
        stack.pop_back();
        for (const auto& [name, link] : here->files) {
            if (link->location) return true;
        }
        for (const auto& [name, sub] : here->directories) stack.push_back(sub);
    }
    return false;
}

// Every file below 'source' is found at the same place below 'target' after a
// merge. Both trees are walked side by side, without building paths.
bool AllMerged(QarDirectory* source, QarDirectory* target) {
    std::vector<std::pair<QarDirectory*, QarDirectory*>> stack{{source, target}};
    while (!stack.empty()) {
        auto [from, to] = stack.back();
        stack.pop_back();
        for (const auto& [name, link] : from->files) {
            if (link->location && !to->files.count(name)) return false;
        }
        for (const auto& [name, sub] : from->directories) {
            auto found = to->directories.find(name);
            if (found != to->directories.end()) stack.emplace_back(sub, found->second);
            else if (HoldsFiles(sub)) return false;
        }
    }
    return true;
}

// Levels of directories below 'root' (0 when it has none), counting no
// further than limit + 1.
uint32_t TreeDepth(QarDirectory* root, uint32_t limit) {
    uint32_t depth = 0;
    std::vector<QarDirectory*> level{root}, next;
    while (depth <= limit) {
        next.clear();
        for (QarDirectory* directory : level) {
            for (const auto& [name, sub] : directory->directories) next.push_back(sub);
        }
        if (next.empty()) break;
        ++depth;
        level.swap(next);
    }
    return depth;
}

bool MergeIntoPackage(CQar& update, QarDirectory* directory, const std::string& targetPath) {
    CQar target;
    if (!target.Open(targetPath.c_str(), 0, QAR_OPEN_WRITE) &&
        !target.Create(targetPath.c_str(), kTargetDataAreaSize, true)) {
        return false;
    }
    target.SetGrowSize(kTargetGrowSize);
    if (!target.MergeDirectory(&update, directory, target.GetRoot(), false, nullptr)) return false;
    if (!AllMerged(directory, target.GetRoot())) return false;
    target.Commit();
    // Reopened, the package must still hold what was merged.
    target.Close();
    return target.Open(targetPath.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE) && target.GetRoot() &&
           AllMerged(directory, target.GetRoot());
}

eUpdate ApplyUpdate(const std::string& base, const std::string& updatePath) {
    CQar update;
    if (!update.Open(updatePath.c_str(), 0, QAR_OPEN_TREE)) return eUpdate::Failed;
    uint32_t tag = update.GetPackageTag();
    if (tag != kAcceptedTag && tag != 0) return eUpdate::Refused;
    QarDirectory* root = update.GetRoot();
    if (!root) return eUpdate::Failed;
    // No game data nests anywhere near this deep; an update that does is
    // refused before anything of it is applied.
    if (TreeDepth(root, kMaxUpdateDepth) > kMaxUpdateDepth) {
        DebugTrace("ApplyUpdatePackages: %s refused, its tree is more than %u directories deep", updatePath.c_str(),
                   kMaxUpdateDepth);
        return eUpdate::Refused;
    }

    for (const auto& [name, directory] : root->directories) {
        if (name.find(".qar") != std::string::npos) {
            if (!IsPackageDirectoryName(name)) return eUpdate::Failed;
            if (!MergeIntoPackage(update, directory, base + "\\QuayArdent\\Data\\" + name)) return eUpdate::Failed;
        } else {
            if (!IsSafeEntryName(name)) return eUpdate::Failed;
            std::string folder = base + "\\" + name;
            uint32_t skipped = ExtractQarTree(update, directory, folder, nullptr,
                                              [](const std::string&, eQarSkip) {});
            if (skipped != 0) return eUpdate::Failed;
        }
    }
    for (const auto& [name, link] : root->files) {
        std::string destination = base + "\\" + name;
        if (!IsSafeEntryName(name) || platform::IsSymbolicLink(destination.c_str())) return eUpdate::Failed;
        if (!update.ExtractFile(link, destination.c_str())) return eUpdate::Failed;
    }
    return eUpdate::Applied;
}

}  // namespace

void CStreamManager::ApplyUpdatePackages() {
    const std::string base = InstallerBase();
    if (base.empty()) return;
    const std::string markers = base + "\\Data\\DlTemp\\";
    for (const platform::FindData& found : platform::FindFiles((markers + "*.qar").c_str())) {
        if (found.isDirectory || found.isSymlink) continue;
        const std::string updatePath = base + "\\QuayArdent\\DnFile\\" + found.name;
        if (ApplyUpdate(base, updatePath) == eUpdate::Failed) continue;
        // Applied, or refused for its tag: the update goes, and its marker
        // with it.
        DeleteFileA(updatePath.c_str());
        DeleteFileA((markers + found.name).c_str());
    }
}

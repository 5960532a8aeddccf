// CStreamManager: construction, the configuration files, clear and the
// slots that do little.
#include "resource/StreamManager.h"

#include <cstring>

#include "core/Failure.h"
#include "core/Host.h"
#include "package/NameKey.h"
#include "package/Qar.h"
#include "platform/win/File.h"
#include "platform/win/Ini.h"
#include "resource/ResourcePath.h"
#include "resource/ResourceReport.h"

using resource::FormatPath;

namespace {

// The client folder without a host object, relative to the working directory.
constexpr const char* kDefaultClientFolder = "..\\QuayArdent";

// Host getters may return null; mapping null to an empty string keeps std::string construction and
// %s formatting well defined.
const char* Text(const char* s) { return s ? s : ""; }

// The host's client folder, asked afresh for every path built from it.
std::string ClientFolder(CEngineHostInterface* host) { return Text(host->GetClientFolder()); }

// Copies a default value into a getter buffer, cut to the buffer.
const char* CopyDefault(char* buffer, const char* defaultValue) {
    // The 256 matches every m_*Value buffer, so a longer default is cut to 255 bytes and a NUL.
    std::snprintf(buffer, 256, "%s", Text(defaultValue));
    return buffer;
}

const char* ReadIniString(const char* file, const char* section, const char* key, const char* defaultValue,
                          char* buffer) {
    // An empty path is a refused or unset file: FormatPath empties a buffer it cannot fill, and
    // SetCustomIni clears its pair. In that case the default is returned without calling the
    // profile API.
    if (!*file) return CopyDefault(buffer, defaultValue);
    // The profile API is also given 256, so a longer value is cut to fit the buffer.
    GetPrivateProfileStringA(section, key, defaultValue, buffer, 256, file);
    return buffer;
}

int ReadIniInt(const char* file, const char* section, const char* key, int defaultValue) {
    if (!*file) return defaultValue;
    return GetPrivateProfileIntA(section, key, defaultValue, file);
}

bool WriteIniString(const char* file, const char* section, const char* key, const char* value) {
    // Writing to an empty path is refused and reported as false, so nothing is written under an
    // empty file name.
    if (!*file) return false;
    return WritePrivateProfileStringA(section, key, value, file);
}

bool WriteIniInt(const char* file, const char* section, const char* key, int value) {
    // 16 bytes hold any 32-bit int: the longest, -2147483648, takes 11 characters and the NUL.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return WriteIniString(file, section, key, text);
}

}  // namespace

PackageRecord::PackageRecord() = default;
PackageRecord::~PackageRecord() = default;

CStreamManager::CStreamManager() {
    // This is set outside the guarded block, so every ini helper has its section whatever that
    // block does.
    std::snprintf(m_configSection, sizeof m_configSection, "%s", "Config");

    CEngineHostInterface* host = GetHost();
    // All path buffers start zeroed, so a FormatPath refusal or an early leave of this block
    // leaves an empty path, which the ini helpers treat as no file.
    Guarded(resource::kSource, "CStreamManager::CStreamManager", resource::kLineConstructor, false, [&] {
        if (host) {
            m_skipPendingDownloads = host->SkipPendingDownloads();
            FormatPath(m_launcherFile, sizeof m_launcherFile, "%s\\ini\\launcher.ini", ClientFolder(host).c_str());
            FormatPath(m_otherFile, sizeof m_otherFile, "%s\\ini\\OtherConfig.ini", ClientFolder(host).c_str());
            if (host->IsSubFolderMode()) {
                // The game-client settings live below the sub-folder; a name
                // that would leave the client folder is not used.
                std::string client = ClientFolder(host);
                const char* sub = host->GetSubFolderName();
                // With a refused name such as "..\x" or "C:\x", m_gameClientFile stays empty:
                // game-client reads then give the defaults and writes return false.
                if (resource::IsFolderBelowClient(sub)) {
                    FormatPath(m_gameClientFile, sizeof m_gameClientFile, "%s\\%s\\ini\\GameClient.ini",
                               client.c_str(), sub);
                }
            } else {
                FormatPath(m_gameClientFile, sizeof m_gameClientFile, "%s\\ini\\GameClient.ini",
                           ClientFolder(host).c_str());
                // This runs only after m_gameClientFile is formatted, because the copy reads from
                // it.
                if (host->ShouldCopyIniToSubFolder()) CopyGameClientIniToSubFolder(host);
            }
            // website.ini is named with forward slashes. With an empty folder
            // the name stays relative instead of naming the file-system root.
            std::string client = ClientFolder(host);
            if (client.empty()) {
                FormatPath(m_websiteFile, sizeof m_websiteFile, "%s", "ini/website.ini");
            } else {
                FormatPath(m_websiteFile, sizeof m_websiteFile, "%s/ini/website.ini", client.c_str());
            }
        } else {
            // Without a host every path is relative to the working directory, and website.ini is
            // named with backslashes here too.
            FormatPath(m_launcherFile, sizeof m_launcherFile, "%s\\ini\\launcher.ini", kDefaultClientFolder);
            FormatPath(m_gameClientFile, sizeof m_gameClientFile, "%s\\ini\\GameClient.ini", kDefaultClientFolder);
            FormatPath(m_otherFile, sizeof m_otherFile, "%s\\ini\\OtherConfig.ini", kDefaultClientFolder);
            FormatPath(m_websiteFile, sizeof m_websiteFile, "%s\\ini\\website.ini", kDefaultClientFolder);
        }
        return true;
    });

    // m_skipPendingDownloads stays false unless a host says otherwise, so updates are also applied
    // without a host. This runs under its own guard, after every path is set.
    if (!m_skipPendingDownloads) {
        GuardedVoid(resource::kSource, "CStreamManager::CStreamManager", resource::kLineConstructor,
                    [&] { ApplyUpdatePackages(); });
    }
}

void CStreamManager::CopyGameClientIniToSubFolder(CEngineHostInterface* host) {
    std::string client = ClientFolder(host);
    const char* sub = host->GetSubFolderName();
    // This is the same check as in the constructor: an escaping name copies nothing.
    if (!resource::IsFolderBelowClient(sub)) return;
    char folder[512];
    char target[512];
    // Both paths must fit in 512 bytes, or nothing is created or copied.
    if (!FormatPath(folder, sizeof folder, "%s\\%s\\ini", client.c_str(), sub)) return;
    if (!FormatPath(target, sizeof target, "%s\\%s\\ini\\GameClient.ini", client.c_str(), sub)) return;
    // The sub-folder and its ini folder are made as needed, so the copy also
    // lands in a sub-folder that does not exist yet.
    CreateDirectoryTree(folder);
    // A read-only target left by an earlier copy is made writable first, so that CopyFileA, told
    // not to fail on an existing target, can replace it. A missing target gives
    // INVALID_FILE_ATTRIBUTES and is left alone.
    uint32_t attributes = GetFileAttributesA(target);
    if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(target, attributes & ~FILE_ATTRIBUTE_READONLY);
    CopyFileA(m_gameClientFile, target, false);
    // The copy ends up with READONLY as its only attribute.
    SetFileAttributesA(target, FILE_ATTRIBUTE_READONLY);
}

CStreamManager::~CStreamManager() {
    clear();
    // The custom records are released with the containers.
}

void CStreamManager::clear() {
    GuardedVoid(resource::kSource, "CStreamManager::clear", resource::kLineClear, [&] {
        // The lists are swapped out under the exclusive catalogue lock, so lookups see them empty
        // at once. They are then destroyed under the package lock alone, so no call into a package
        // object is running while it closes. The custom lists, indexes and folder lists are kept.
        PackageList textures;
        PackageList data;
        {
            std::unique_lock<std::shared_mutex> lock(m_catalogueLock);
            textures.swap(m_texturePackages);
            data.swap(m_dataPackages);
        }
        // No lookup can reach these records any more; releasing them closes
        // the packages. Streams still reading an entry keep their handle.
        CAutoLock lock(m_packageLock);
        textures.clear();
        data.clear();
    });
}

FileKey CStreamManager::GetNameKey(const char* name) {
    // A null name gives key 0 instead of reaching ComputeNameKey.
    if (!name) return 0;
    return ComputeNameKey(name);
}

// Configuration files.

const char* CStreamManager::GetLauncherString(const char* key, const char* defaultValue) {
    // Each string getter returns its own member buffer: the next call of the same getter
    // overwrites the text, while getters for other files do not.
    return ReadIniString(m_launcherFile, m_configSection, key, defaultValue, m_launcherValue);
}
int CStreamManager::GetLauncherInt(const char* key, int defaultValue) {
    return ReadIniInt(m_launcherFile, m_configSection, key, defaultValue);
}
bool CStreamManager::SetLauncherString(const char* key, const char* value) {
    return WriteIniString(m_launcherFile, m_configSection, key, value);
}
bool CStreamManager::SetLauncherInt(const char* key, int value) {
    return WriteIniInt(m_launcherFile, m_configSection, key, value);
}

const char* CStreamManager::GetOtherConfigString(const char* key, const char* defaultValue) {
    return ReadIniString(m_otherFile, m_configSection, key, defaultValue, m_otherValue);
}
int CStreamManager::GetOtherConfigInt(const char* key, int defaultValue) {
    return ReadIniInt(m_otherFile, m_configSection, key, defaultValue);
}
bool CStreamManager::SetOtherConfigString(const char* key, const char* value) {
    return WriteIniString(m_otherFile, m_configSection, key, value);
}
bool CStreamManager::SetOtherConfigInt(const char* key, int value) {
    return WriteIniInt(m_otherFile, m_configSection, key, value);
}

const char* CStreamManager::GetGameClientString(const char* key, const char* defaultValue) {
    return ReadIniString(m_gameClientFile, m_configSection, key, defaultValue, m_gameClientValue);
}
bool CStreamManager::SetGameClientString(const char* key, const char* value) {
    return WriteIniString(m_gameClientFile, m_configSection, key, value);
}
int CStreamManager::GetGameClientInt(const char* key, int defaultValue) {
    return ReadIniInt(m_gameClientFile, m_configSection, key, defaultValue);
}
bool CStreamManager::SetGameClientInt(const char* key, int value) {
    return WriteIniInt(m_gameClientFile, m_configSection, key, value);
}

const char* CStreamManager::GetWebsiteString(const char* key, const char* defaultValue) {
    return ReadIniString(m_websiteFile, m_configSection, key, defaultValue, m_websiteValue);
}

void CStreamManager::SetCustomIni(const char* section, const char* file) {
    // A path of more than 511 or a section of more than 63 characters is
    // refused whole: reads then give the defaults.
    bool fits = section && file && FormatPath(m_customFile, sizeof m_customFile, "%s", file) &&
                FormatPath(m_customSection, sizeof m_customSection, "%s", section);
    // The pair is set whole or not at all. A file that fit is emptied again when the section does
    // not, and both are emptied when either one is null.
    if (!fits) {
        m_customFile[0] = '\0';
        m_customSection[0] = '\0';
    }
}

const char* CStreamManager::GetCustomString(const char* key, const char* defaultValue) {
    // Before SetCustomIni the custom file is empty, so reads give the defaults.
    return ReadIniString(m_customFile, m_customSection, key, defaultValue, m_customValue);
}
int CStreamManager::GetCustomInt(const char* key, int defaultValue) {
    return ReadIniInt(m_customFile, m_customSection, key, defaultValue);
}

// Flags and placeholders.

bool CStreamManager::IsDownloadEnabled() { return m_downloadEnabled.load(); }
// The flag is atomic, so any thread may toggle downloads; it starts false.
void CStreamManager::SetDownloadEnabled(bool enabled) { m_downloadEnabled.store(enabled); }
// The reserved slots do nothing and return fixed values.
void CStreamManager::Reserved29() {}
int CStreamManager::Reserved34() { return 0; }
void CStreamManager::Reserved35(int, int, int, int) {}
bool CStreamManager::Reserved36(FileKey) { return false; }
// The name is hashed and passed to Reserved36, which here returns false, null names included.
bool CStreamManager::Reserved37(const char* name) { return Reserved36(GetNameKey(name)); }
ServerIndex* CStreamManager::GetServerIndex() { return &m_serverIndex; }

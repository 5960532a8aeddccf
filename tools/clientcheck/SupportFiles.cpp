/*
 * Checks the client's supporting files with the engine's own readers while a check host is
 * installed as the engine host. A stream manager with its hash files loaded serves the lookups for
 * the fonts, the sound table and each sound it names, and the four configuration files. The
 * previous host is restored once the manager has been destroyed. Then every name below the client
 * folder is walked for names without a GBK form and for names that differ only in ASCII case
 * within one folder. Each problem becomes an error or a warning in the findings, named by its path
 * below the client folder.
 */
#include "tools/clientcheck/SupportFiles.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "audio/AudioConfig.h"
#include "audio/MusicStream.h"
#include "audio/WaveData.h"
#include "core/ByteOrder.h"
#include "core/Host.h"
#include "engine/DataStreamInterface.h"
#include "platform/codepage/CodePage.h"
#include "platform/win/File.h"
#include "platform/win/Ini.h"
#include "platform/win/Path.h"
#include "resource/StreamManager.h"
#include "text/FontFiles.h"
#include "tools/qar/Terminal.h"

namespace {

// Caps on what is read: ini files over 1 MiB and sound files over 256 MiB are not loaded.
constexpr int64_t kMaxIniBytes = 1 << 20;
constexpr int64_t kMaxSoundBytes = 256 << 20;
constexpr uint64_t kMaxMusicFrames = 44100ull * 60 * 30;  // half an hour is decoded, no more
// Folders deeper than this are listed but not entered.
constexpr int kMaxFolderDepth = 64;
// Categories 0 and 11 hold music, whose files are looked for as .ogg first; category 9 holds
// environment sounds, which may be followed by a radius entry.
constexpr int kMusicCategory = 0;
constexpr int kEnvironmentCategory = 9;
constexpr int kBackgroundMusicCategory = 11;

// The host the resource manager asks while the check reads the folder: it
// names the client folder and keeps the manager from applying downloaded
// update packages (the check changes nothing on disk).
class CCheckHost : public CEngineHostInterface {
public:
    CCheckHost(const std::string& root, CFindings& findings) : m_root(root), m_findings(findings) {}
    HWND GetMainWindow() override { return nullptr; }
    const char* GetClientFolder() override { return m_root.c_str(); }
    // Failures the engine reports through the host become errors on the folder itself, named ".".
    void ReportException(const char*, const char* function, int, CSeException*, const char* what) override {
        m_findings.Add(eSeverity::Error, ".",
                       std::string("the engine reported a failure in ") + function + ": " + (what ? what : ""));
    }
    void OnSeaTideEnd(int, int) override {}
    void OnFrameEnd() override {}
    void OnDeviceLost() override {}
    void OnDeviceReleased() override {}
    void OnDeviceReset(D3DPRESENT_PARAMETERS*) override {}
    void OnDeviceRecreated() override {}
    const char* GetVersionText() override { return ""; }
    int GetBuildNumber() override { return 0; }
    bool ShouldCopyIniToSubFolder() override { return false; }
    bool IsSubFolderMode() override { return false; }
    const char* GetSubFolderName() override { return ""; }
    bool SkipPendingDownloads() override { return true; }
    void SendDownloadRequest(const void*, int) override {}
    void RequestDownload(const std::string&, int, int, int, int) override {}
    const char* GetDownloadFolder() override { return ""; }
    int IsEmbeddedWindow() override { return 0; }

private:
    std::string m_root;
    CFindings& m_findings;
};

std::string Lines(int line) { return "line " + std::to_string(line); }

// ---- fonts

void CheckFonts(const std::string& root, CFindings& findings) {
    // A spec with a nonzero size is a file the engine reads exactly that many bytes of; a zero
    // size marks the face-picture file, whose length follows from its 2-byte count.
    for (const sFontFileSpec_t& spec : kFontFileSpecs) {
        std::string path = spec.pathTemplate;
        // Each path template holds one %s, which is replaced by the client folder.
        path.replace(path.find("%s"), 2, root);
        const std::string shown = std::string("font/") + spec.name;
        const int64_t size = platform::GetFileSize(path.c_str());
        if (size < 0) {
            if (spec.size)
                findings.Add(eSeverity::Error, shown, "missing: its glyphs draw blank");
            else
                findings.Add(eSeverity::Warning, shown, "missing: text shows no face pictures");
        } else if (spec.size && size != spec.size) {
            // Example: with 4096 bytes expected, a 4000-byte file is reported as leaving glyphs
            // blank, and a 5000-byte file as having its extra bytes ignored.
            findings.Add(eSeverity::Error, shown,
                         std::to_string(size) + " bytes; the engine reads exactly " + std::to_string(spec.size) +
                             (size < spec.size ? " (the missing glyphs draw blank)" : " (the rest is ignored)"));
        } else if (!spec.size) {
            uint8_t head[2] = {};
            FILE* file = platform::OpenFile(path.c_str(), "rb");
            const bool read = file && std::fread(head, 1, 2, file) == 2;
            if (file) std::fclose(file);
            // A file shorter than 2 bytes gives a count of -1, which is reported with the
            // out-of-range counts.
            const int count = read ? ReadU16(head) : -1;
            // Expected length: the 2-byte count, then count pictures of kFacePixels pixels at two
            // bytes each; 3 pictures need 2 + 6 * kFacePixels bytes.
            const int64_t wanted = 2 + int64_t(kFacePixels) * 2 * count;
            if (count < 0 || count > kMaxFaceCount) {
                findings.Add(eSeverity::Error, shown, "no picture count of 0 to 100: the engine loads no faces");
            } else if (size != wanted) {
                findings.Add(eSeverity::Error, shown,
                             std::to_string(size) + " bytes; " + std::to_string(count) + " pictures take " +
                                 std::to_string(wanted));
            }
        }
    }
}

// ---- sounds

bool IsRadius(const std::string& name) {
    // Examples: "25", " +25" and "-3" are radii; "", "+" and "25m" are not, because at least one
    // digit must follow the blanks and sign and nothing else may follow the digits.
    size_t i = name.find_first_not_of(" \t");
    if (i != std::string::npos && (name[i] == '+' || name[i] == '-')) ++i;
    return i < name.size() && name.find_first_not_of("0123456789", i) == std::string::npos;
}

// Empty when the effect decodes, else what is wrong; 'found' tells whether
// a file was there.
std::string CheckEffect(CStreamManager& manager, const std::string& name, bool* found) {
    // The manager looks the effect up as the engine does, under music\default in its data folders;
    // a null stream means only that no file was found.
    const std::string path = "music\\default\\" + name + ".wav";
    std::unique_ptr<DataStreamInterface> stream(manager.OpenDataFile(path.c_str(), false, 0, 0, 10));
    *found = stream != nullptr;
    if (!stream) return "";
    const uint64_t size = stream->GetSize();
    // A stream of zero bytes or over 256 MiB gets an empty buffer and is reported as unreadable,
    // as is a short read.
    std::vector<uint8_t> bytes(size <= uint64_t(kMaxSoundBytes) ? size : 0);
    if (bytes.empty() || stream->Read(bytes.data(), static_cast<unsigned>(bytes.size())) != bytes.size()) {
        return "music/default/" + name + ".wav cannot be read";
    }
    CWaveData wave;
    if (!wave.Parse(std::move(bytes)))
        return "music/default/" + name + ".wav is no PCM WAV or AIFF the sound buffers take";
    return "";
}

std::string CheckMusic(const std::string& root, const std::string& name, bool* found) {
    // Background music is looked up directly below the client folder, not through the stream
    // manager.
    const std::string path = root + "\\music\\Background\\" + name + ".ogg";
    *found = platform::FileExists(path.c_str());
    if (!*found) return "";
    const std::string shown = "music/Background/" + name + ".ogg";
    std::unique_ptr<CMusicStream> stream = CMusicStream::OpenOgg(path);
    if (!stream) return shown + " does not open as Ogg Vorbis";
    stream->Start();
    // The buffer holds 4096 frames of two 16-bit samples; mixing goes on until the stream ends or
    // kMaxMusicFrames is reached.
    std::vector<int16_t> out(2 * 4096);
    uint64_t frames = 0;
    while (stream->Active() && frames < kMaxMusicFrames) frames += stream->MixInto(out.data(), 4096);
    // Any decoded frame counts as sound; zero means the file opened as Ogg but gave nothing.
    return frames ? "" : shown + " decodes to no sound";
}

void CheckSoundEntry(const std::string& root, CStreamManager& manager, CFindings& findings, const std::string& table,
                     int category, int index, const std::string& name) {
    const std::string entry =
        std::string("[") + AudioCategoryName(category) + "] " + std::to_string(index) + "=" + ShownPath(name) + ": ";
    // Music tries the .ogg first and effects try the .wav first. The other kind is tried only when
    // the first file is absent, and its answer replaces the first one's empty one. A file that is
    // found but broken is reported without trying the other kind.
    const bool music = category == kMusicCategory || category == kBackgroundMusicCategory;
    bool found = false;
    std::string problem = music ? CheckMusic(root, name, &found) : CheckEffect(manager, name, &found);
    if (!found) problem = music ? CheckEffect(manager, name, &found) : CheckMusic(root, name, &found);
    if (!found) {
        problem = "neither music/default/" + ShownPath(name) + ".wav in a data folder nor music/Background/" +
                  ShownPath(name) + ".ogg exists";
    }
    if (!problem.empty()) findings.Add(eSeverity::Error, table, entry + problem);
}

// Lines of music.ini that the table reader cannot use.
void CheckMusicIniLines(const std::vector<std::string>& lines, const std::string& shown, CFindings& findings) {
    // Set by each section header; lines are checked only while under a known sound category,
    // compared ignoring ASCII case.
    bool inCategory = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == ';' || line[start] == '#') continue;
        if (line[start] == '[') {
            // Without a ], the rest of the line after [ is taken as the name, since substr stops
            // at the end of the line.
            const std::string section = line.substr(start + 1, line.find(']') - start - 1);
            inCategory = false;
            for (int c = 0; c < kAudioCategories; ++c)
                inCategory |= platform::EqualsIgnoreAsciiCase(section, AudioCategoryName(c));
            if (!inCategory)
                findings.Add(
                    eSeverity::Warning, shown,
                    Lines(int(i + 1)) + ": [" + ShownPath(section) + "] is no sound category; it is never read");
            continue;
        }
        if (!inCategory) continue;
        const size_t equals = line.find('=');
        // digits is the first character after the leading blanks and signs. "12=rain" and
        // "+5=rain" pass; "a=b", "=b" and "12 =b" warn, the last because a space stands between
        // the number and the =.
        const size_t digits = line.find_first_not_of(" \t+-", start);
        if (equals == std::string::npos || digits >= equals || line.find_first_not_of("0123456789", digits) < equals) {
            findings.Add(eSeverity::Warning, shown, Lines(int(i + 1)) + ": not NUMBER=NAME");
        }
    }
}

// ---- configuration files

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::vector<std::string> lines;
    // An unreadable file, or one over 1 MiB, gives no lines and so no line warnings.
    if (!platform::ReadWholeFile(path.c_str(), kMaxIniBytes, bytes)) return lines;
    std::string line;
    for (uint8_t c : bytes) {
        if (c == '\n') {
            // CRLF endings lose their \r: "a\r\nb" gives the lines "a" and "b".
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    // A final line without a newline is kept unless it is empty.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Lines the ini reader takes differently from what their writer meant.
void CheckIniLines(const std::vector<std::string>& lines, const std::string& shown, CFindings& findings) {
    // Any line starting with [ opens a section, even one without its ], so the key lines after it
    // are not also reported as outside a section.
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == ';' || line[start] == '#') continue;
        if (line[start] == '[') {
            inSection = true;
            if (line.find(']') == std::string::npos)
                findings.Add(eSeverity::Warning, shown, Lines(int(i + 1)) + ": a section name without its ]");
        } else if (!inSection) {
            findings.Add(eSeverity::Warning, shown, Lines(int(i + 1)) + ": outside any section; never read");
        } else if (line.find('=') == std::string::npos) {
            findings.Add(eSeverity::Warning, shown,
                         Lines(int(i + 1)) + ": neither a section, a KEY=VALUE line nor a comment");
        }
    }
}

void CheckConfigFiles(CStreamManager& manager, CFindings& findings) {
    const struct {
        const char* path;
        const char* shown;
    } files[] = {
        {manager.GetLauncherFile(), "ini/launcher.ini"},
        {manager.GetOtherConfigFile(), "ini/OtherConfig.ini"},
        {manager.GetGameClientFile(), "ini/GameClient.ini"},
        {manager.GetWebsiteFile(), "ini/website.ini"},
    };
    for (const auto& file : files) {
        if (!platform::FileExists(file.path)) {
            findings.Add(eSeverity::Warning, file.shown, "missing: the engine reads its defaults");
            continue;
        }
        CheckIniLines(ReadLines(file.path), file.shown, findings);
        char sections[4096] = {};
        // With a null section and key, this Win32 call fills the buffer with every section name,
        // each NUL-terminated, and the list ends with an empty name; the loop below walks them.
        GetPrivateProfileStringA(nullptr, nullptr, "", sections, sizeof sections, file.path);
        bool config = false;
        for (const char* s = sections; *s; s += std::strlen(s) + 1)
            config |= platform::EqualsIgnoreAsciiCase(s, "Config");
        if (!config) findings.Add(eSeverity::Warning, file.shown, "no [Config] section: the engine reads its defaults");
    }
    // What the engine itself reads of them (the host reads the rest).
    const struct {
        const char* key;
        const char* fallback;
    } launcherKeys[] = {{"PlayMidi", "yes"}, {"3DMIDI", "1"}};
    // This one-byte value is passed as the default, and getting it back is taken to mean the key
    // is absent.
    const char* absent = "\x01";
    for (const auto& key : launcherKeys) {
        // Keys are checked only when the launcher file exists; a missing file was already reported
        // above.
        if (platform::FileExists(manager.GetLauncherFile()) &&
            std::string(manager.GetLauncherString(key.key, absent)) == absent) {
            findings.Add(
                eSeverity::Warning, "ini/launcher.ini",
                std::string("[Config] has no ") + key.key + ", which the engine reads (default " + key.fallback + ")");
        }
    }
}

void CheckSounds(const std::string& root, CStreamManager& manager, CFindings& findings) {
    sAudioConfigManager_t table;
    std::string shown = "cfg/music.cfg";
    // A music.cfg that loads is used even when it holds no categories, and then music.ini is not
    // tried; only a failed load falls back to music.ini.
    if (table.LoadCfg((root + "/cfg/music.cfg").c_str())) {
        if (table.categories.empty()) {
            findings.Add(eSeverity::Error, shown, "no sound table (wrong magic or too short); music.ini is not tried");
            return;
        }
    } else {
        shown = "ini/music.ini";
        const std::string ini = root + "/ini/music.ini";
        if (!platform::FileExists(ini.c_str())) {
            findings.Add(eSeverity::Warning, "ini/music.ini",
                         "no sound table (neither cfg/music.cfg nor ini/music.ini): the engine plays no sounds");
            return;
        }
        // The raw lines are checked first, then the engine's reader loads whatever it accepts, so
        // the entries it keeps are still checked for their files below.
        CheckMusicIniLines(ReadLines(ini), shown, findings);
        table.LoadIni(ini.c_str());
    }
    for (int category = 0; category < int(table.categories.size()); ++category) {
        for (int index = 0; index < table.categories[category].count; ++index) {
            const std::string name = table.Name(category, index);
            // An empty name is an unused slot.
            if (name.empty()) continue;
            // An environment sound's next entry is its audible radius.
            if (category == kEnvironmentCategory && index > 0 && IsRadius(name) &&
                !table.Name(category, index - 1).empty())
                continue;
            // Example: in the environment category, with index 4 = wind and index 5 = 300, index 5
            // is skipped as a radius; a numeric entry after an empty slot is still checked as a
            // sound.
            CheckSoundEntry(root, manager, findings, shown, category, index, name);
        }
    }
}

// ---- names on disk

void CheckDiskNames(const std::string& root, CFindings& findings) {
    namespace fs = std::filesystem;
    // Iteration stops at the first error, and folders that cannot be read are skipped.
    const fs::path base(platform::ResolvePath(root));
    std::error_code error;
    std::map<std::string, std::map<std::string, std::string>> folders;  // folder -> lower-cased name -> name
    for (auto it = fs::recursive_directory_iterator(base, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Entries below 64 levels are still listed, but not descended into.
        if (it.depth() >= kMaxFolderDepth) it.disable_recursion_pending();
        const std::string relative = it->path().lexically_relative(base).string();
        const std::string name = it->path().filename().string();
        bool gbk = true;
        // The whole relative path is tried first, and the file's own name only when the path
        // fails, so an entry is flagged only when its own name cannot convert, not because of its
        // folder.
        platform::Utf8ToGbk(relative, &gbk);
        const std::string shown = Printable(relative, gbk);
        if (!gbk) {
            platform::Utf8ToGbk(name, &gbk);
            if (!gbk) findings.Add(eSeverity::Warning, shown, "the name has no GBK form: the engine cannot name it");
        }
        // Names are grouped by parent folder under their ASCII lower-cased form; a second name
        // with the same key, such as Data and DATA in one folder, is reported against the one seen
        // first.
        auto& names = folders[it->path().parent_path().string()];
        auto [twin, added] = names.emplace(platform::AsciiLowerString(name), name);
        if (!added) {
            findings.Add(eSeverity::Warning, shown,
                         "differs from " + Printable(twin->second) +
                             " only in ASCII case: the engine's lookups, which "
                             "ignore case, find one of them");
        }
    }
}

}  // namespace

void CheckSupportFiles(const std::string& root, CFindings& findings) {
    // The check host replaces the global host for the manager's whole life, including its
    // destruction at the end of the block, and the previous host is restored afterwards.
    CCheckHost host(root, findings);
    CEngineHostInterface* previous = GetHost();
    SetHost(&host);
    {
        CStreamManager manager;
        // Hash files are loaded before any check opens data files through the manager.
        manager.LoadHashFiles();
        CheckFonts(root, findings);
        CheckSounds(root, manager, findings);
        CheckConfigFiles(manager, findings);
    }
    SetHost(previous);
    // The disk walk uses neither the manager nor the host, so it runs after the host is restored.
    CheckDiskNames(root, findings);
}

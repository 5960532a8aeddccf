/*
 * Builds a small client folder with the engine's package object, then reads it back through the
 * engine's resource manager to show that both agree. MakeSampleClient writes four ini files and a
 * texture package of two entries with its key catalogue. It also writes a loose file under
 * Data/Texture1, and a one-entry data package with its catalogue plus the same file loose under
 * Data/Data1. RunDemoResources has to run after that, with the engine up: it loads the catalogues,
 * opens each sample file and compares its text with the constants the folder was made from.
 */
#include "DemoClient.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/DataStreamInterface.h"
#include "engine/EngineInterface.h"
#include "engine/StreamManagerInterface.h"
#include "package/Qar.h"

namespace {

namespace fs = std::filesystem;

// Files of the sample texture package (package path -> content).
const struct {
    const char* path;
    const char* content;
} kPackedFiles[] = {
    {"demo\\000\\hello.txt", "Hello from a package entry.\n"},
    {"demo\\000\\second.txt", "A second entry of the same package.\n"},
};
// A file lying loose in the package's folder.
constexpr const char* kLooseName = "demo\\001\\loose.txt";
constexpr const char* kLooseContent = "Hello from a loose file.\n";
constexpr const char* kDataName = "cfg\\demo.cfg";
constexpr const char* kDataContent = "[demo]\nscene=harbour\n";

bool WriteText(const fs::path& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// Engine paths use backslashes. Turning them into '/' lets std::filesystem build a native path, so
// "demo\001\loose.txt" under Data/Texture1 becomes Data/Texture1/demo/001/loose.txt.
fs::path Native(const fs::path& folder, std::string enginePath) {
    for (char& c : enginePath)
        if (c == '\\') c = '/';
    return folder / enginePath;
}

// Takes ownership of the stream and deletes it. The buffer is sized from GetSize, then cut to the
// count Read returns, so a short read gives a shorter string. A null stream gives an empty string,
// which matches no sample content.
std::string ReadAll(DataStreamInterface* stream) {
    if (!stream) return std::string();
    std::string text(stream->GetSize(), '\0');
    text.resize(stream->Read(text.data(), static_cast<unsigned>(text.size())));
    delete stream;
    return text;
}

}  // namespace

bool MakeSampleClient(const std::string& folder) {
    const fs::path root(folder);
    const fs::path data = root / "Data";
    // The four ini files are written first. If any write fails, ok is false and every later step
    // is skipped by the && chains.
    bool ok = WriteText(root / "ini/launcher.ini", "[Config]\nFullScreen=0\nMidi=0\nPlayMidi=yes\n3DMIDI=1\n") &&
              WriteText(root / "ini/OtherConfig.ini", "[Config]\nSoundVolume=80\nMusicVolume=60\n") &&
              WriteText(root / "ini/GameClient.ini", "[Config]\nServerName=Harbour\n") &&
              WriteText(root / "ini/website.ini", "[Config]\nHome=http://localhost/\n");

    // The texture package, written afresh with the package object, and its
    // key catalogue written by the same object.
    const std::string package = (data / "Texture1.qar").string();
    std::error_code ec;
    fs::create_directories(data, ec);
    fs::remove(package, ec);
    CQar qar;
    ok = ok && qar.Create(package.c_str(), 64 * 1024, false);
    for (const auto& file : kPackedFiles) {
        // A null pointer from AddFileFromMemory means the entry failed. The size is the content's
        // length, without the terminating zero.
        ok = ok && qar.AddFileFromMemory(file.path, file.content, static_cast<uint32_t>(std::string(file.content).size()),
                                         false, false, false) != nullptr;
    }
    ok = ok && qar.WriteKeyCatalogue((data / "Texture1.qar.hash").string().c_str(), "");
    // Close runs even when an earlier step failed, so the package object is always closed.
    qar.Close();
    ok = ok && WriteText(Native(data / "Texture1", kLooseName), kLooseContent);

    // A data package with its catalogue; data files are read loose only, so
    // the file also lies in the package's folder.
    const std::string dataPackage = (data / "Data1.qar").string();
    fs::remove(dataPackage, ec);
    CQar dataQar;
    ok = ok && dataQar.Create(dataPackage.c_str(), 4096, false) &&
         dataQar.AddFileFromMemory(kDataName, kDataContent, static_cast<uint32_t>(std::string(kDataContent).size()),
                                   false, false, false) != nullptr &&
         dataQar.WriteKeyCatalogue((data / "Data1.qar.hash").string().c_str(), "");
    dataQar.Close();
    // The loose copy holds the same text as the packed entry, so whichever source is read, the
    // result is kDataContent.
    ok = ok && WriteText(Native(data / "Data1", kDataName), kDataContent);
    if (!ok) std::fprintf(stderr, "engine-demo: the sample client folder could not be made in %s\n", folder.c_str());
    return ok;
}

int RunDemoResources(CEngineInterface* engine) {
    // A null engine and an engine without a resource manager both end here with status 1.
    CStreamManagerInterface* resources = engine ? engine->GetStreamManagerInterface() : nullptr;
    if (!resources) {
        std::fprintf(stderr, "engine-demo: no resource manager\n");
        return 1;
    }
    resources->SetDownloadEnabled(true);
    resources->LoadHashFiles();
    int failures = 0;
    // The comparison uses the text exactly as read; only the printout is changed. Trailing
    // newlines are dropped and inner ones shown as '|', so "[demo]\nscene=harbour\n" prints as
    // "[demo]|scene=harbour". Each mismatch prints "(not as made)" and is counted.
    auto expect = [&](const char* what, const std::string& got, const char* wanted) {
        bool same = got == wanted;
        std::string shown = got;
        while (!shown.empty() && shown.back() == '\n') shown.pop_back();
        for (char& c : shown)
            if (c == '\n') c = '|';
        std::printf("  %-30s %s\n", what, same ? shown.c_str() : "(not as made)");
        if (!same) ++failures;
    };
    std::printf("engine-demo: resources (%zu files on the server)\n", resources->GetServerIndex()->size());
    for (const auto& file : kPackedFiles) {
        expect(file.path, ReadAll(resources->OpenTextureFile(file.path, false, 0, 0, 0)), file.content);
    }
    expect(kLooseName, ReadAll(resources->OpenTextureFile(kLooseName, true, 0, 0, 0)), kLooseContent);
    expect(kDataName, ReadAll(resources->OpenDataFile(kDataName, false, 0, 0, 10)), kDataContent);
    // The two ini strings are only printed and never affect the result. "?" is the fallback passed
    // in.
    std::printf("  %-30s %s\n", "GameClient.ini ServerName", resources->GetGameClientString("ServerName", "?"));
    std::printf("  %-30s %s\n", "website.ini Home", resources->GetWebsiteString("Home", "?"));
    return failures == 0 ? 0 : 1;
}

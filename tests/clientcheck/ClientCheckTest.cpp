// clientcheck end to end: the demo's client folder is clean, and a folder
// with one problem of each kind gets each one named.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "package/KeyCatalogue.h"
#include "package/NameKey.h"
#include "package/Qar.h"
#include "support/ToolRun.h"
#include "testing/TempDir.h"
#include "text/FontFiles.h"
#include "tools/soundfiles/SoundFiles.h"
#include "tools/textool/TexWriter.h"

namespace {

// Every clientcheck run in these tests goes through here, so the tool is always started with the
// test's temporary folder passed as RunTool's third argument, and results are read from status,
// out and err.
ToolResult Check(const TempDir& dir, const std::vector<std::string>& args) {
    return RunTool(CLIENTCHECK_TOOL, args, dir);
}

// Copies each byte unchanged into a std::string, so binary encoder output can be stored as package
// contents or written as a file.
std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Builds one 40 x 20 picture whose 3200 RGBA bytes (40 * 20 * 4) are all 0x80, then encodes it
// with the chosen format and zlib flag. The error string is never read. The tests use format 0
// with and without zlib, plus formats 1 and 5.
std::vector<uint8_t> Tex(int format, bool zlib) {
    sPicture_t picture;
    picture.width = 40;
    picture.height = 20;
    picture.rgba.assign(40 * 20 * 4, 0x80);
    sTexEncodeOptions_t options;
    options.format = format;
    options.zlib = zlib;
    std::string error;
    return EncodeTex({picture}, options, &error);
}

// An older-layout image the decoder takes but the validator refuses: flags 0
// (raw pixels), while the validator wants one of the bits 0x01 and 0x02.
std::string OlderRawTex() {
    std::string bytes = {3, 0, 1, 0, 0, 0};
    bytes += std::string("\x04\x00\x04\x00\x00\x00\x00\x00\x01\x01", 10);
    bytes += std::string("\x03\x03", 2) + std::string(32, '\x0F');
    return bytes;
}

// Lays out a client folder under dir / "client". Packages and catalogues go in Data/, fonts in
// font/, and other files go to any relative path. It keeps a reference to the TempDir, so it must
// not outlive the folder it was built on.
class ClientFolderBuilder {
public:
    explicit ClientFolderBuilder(const TempDir& dir) : m_dir(dir), m_root(dir / "client") {}

    // The empty client/Data/.keep file gives the package a folder to be created in. Because
    // ASSERT_* inside a void helper returns only from the helper, a failed add stops this package
    // but not the calling test; the streamed path names the entry that failed.
    void Package(const std::string& name, const std::map<std::string, std::string>& files) {
        m_dir.Write("client/Data/.keep", "");
        CQar qar;
        ASSERT_TRUE(qar.Create((m_root + "/Data/" + name).c_str(), 0x10000, true));
        for (const auto& [path, content] : files) {
            ASSERT_NE(
                qar.AddFileFromMemory(path.c_str(), content.data(), uint32_t(content.size()), false, false, false),
                nullptr)
                << path;
        }
        // The archive is closed only after every entry is added, before clientcheck ever reads it.
        qar.Close();
    }
    // Each path, written with backslashes as inside the packages, is turned into a key with
    // ComputeNameKey, and the whole list is written as Data/<name>.
    void Catalogue(const std::string& name, const std::vector<std::string>& paths) {
        std::vector<FileKey> keys;
        for (const std::string& path : paths) keys.push_back(ComputeNameKey(path.c_str()));
        ASSERT_TRUE(WriteKeyCatalogueFile((m_root + "/Data/" + name).c_str(), keys));
    }
    // Writes one file per kFontFileSpecs entry. A spec with a size gets that many zero bytes; a
    // spec with size 0 gets 2 + 288 bytes with the first byte set to 1. The entry named wrongName
    // gets 10 extra bytes, so "gbk16.fnt" gives the expected "770122 bytes; the engine reads
    // exactly 770112", and "" makes no font wrong.
    void Fonts(const std::string& wrongName) {
        for (const sFontFileSpec_t& spec : kFontFileSpecs) {
            const int size = spec.size ? spec.size : 2 + 288;
            std::string bytes(size + (spec.name == wrongName ? 10 : 0), '\0');
            if (!spec.size) bytes[0] = 1;
            m_dir.Write(std::string("client/font/") + spec.name, bytes);
        }
    }
    void File(const std::string& relative, const std::string& content) { m_dir.Write("client/" + relative, content); }
    std::string Root() const { return m_root; }

private:
    const TempDir& m_dir;
    std::string m_root;
};

// kLauncher carries both PlayMidi and 3DMIDI. The broken launcher written later drops 3DMIDI and
// adds a line that is neither a key nor a section, giving the two launcher warnings.
const char* kConfig = "[Config]\nName=x\n";
const char* kLauncher = "[Config]\nPlayMidi=yes\n3DMIDI=1\n";

// Wraps 400 zero bytes with WavFile. The clean case must exit 0, so this file has to pass as the
// PCM WAV behind music.ini's chime entry.
std::string Wav() { return Bytes(soundfiles::WavFile(std::vector<uint8_t>(400, 0), 1, 22050, 16)); }

// A client folder without a problem, which each case below spoils once.
void WriteCleanParts(ClientFolderBuilder& client) {
    client.Fonts("");
    client.File("ini/launcher.ini", kLauncher);
    client.File("ini/OtherConfig.ini", kConfig);
    client.File("ini/GameClient.ini", kConfig);
    client.File("ini/website.ini", kConfig);
    // The entry 0=chime under [player] is resolved to Data/Data1/music/default/chime.wav, written
    // on the next line.
    client.File("ini/music.ini", "[player]\n0=chime\n");
    client.File("Data/Data1/music/default/chime.wav", Wav());
}

}  // namespace

// Exit statuses the tool must keep: 2 for usage errors (no folder, zero threads, an unknown
// option, two folders), 1 for a folder that does not exist, and 0 for -h. The first argument is
// streamed so a failing case can be identified.
TEST(ClientCheckTest, UsageAndMissingFolder) {
    TempDir dir;
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{}, 2}, {{"--threads", "0", "x"}, 2}, {{"--bogus", "x"}, 2}, {{"a", "b"}, 2}, {{dir / "none"}, 1}, {{"-h"}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Check(dir, c.args).status, c.status) << (c.args.empty() ? "" : c.args[0]);
}

TEST(ClientCheckTest, CleanFolderExitsZeroAndSaysWhatItDecoded) {
    TempDir dir;
    ClientFolderBuilder client(dir);
    WriteCleanParts(client);
    client.Package("Texture1.qar", {{"items\\000\\00001.tex", Bytes(Tex(0, true))}});
    client.Catalogue("Texture1.qar.hash", {"items\\000\\00001.tex"});
    // A fixed byte sequence that clientcheck must accept as a key catalogue, since the run is
    // required to exit 0.
    client.File("Data/Data1.qar.hash",
                Bytes(std::vector<uint8_t>{'h', 's', 'a', 'h', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    ToolResult text = Check(dir, {client.Root()});
    EXPECT_EQ(text.status, 0) << text.out << text.err;
    // Entry names in the report use forward slashes and the form package:path, so
    // items\000\00001.tex inside Texture1.qar appears as Data/Texture1.qar:items/000/00001.tex.
    EXPECT_NE(text.out.find("1 image decoded (1 frames, "), std::string::npos) << text.out;
    ToolResult json = Check(dir, {"--json", client.Root()});
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(
        json.out.find("\"file\": \"Data/Texture1.qar:items/000/00001.tex\", \"layout\": \"current\", \"width\": 40, "
                      "\"height\": 20, \"frames\": 1"),
        std::string::npos)
        << json.out;
}

TEST(ClientCheckTest, NamesOneProblemOfEachKind) {
    TempDir dir;
    ClientFolderBuilder client(dir);
    WriteCleanParts(client);
    // Rewrites every font so that only gbk16.fnt is 10 bytes too long.
    client.Fonts("gbk16.fnt");
    std::string truncated = Bytes(Tex(0, false));
    // Dropping the last 100 bytes of a raw image produces the "no pixel data" error for 00002.tex.
    truncated.resize(truncated.size() - 100);
    std::string badZlib = Bytes(Tex(0, true));
    // XOR-ing two adjacent bytes near the end of a zlib-compressed image with 0x5A corrupts the
    // stream, which produces "does not fill" for 00004.tex.
    badZlib[badZlib.size() - 20] ^= 0x5A;
    badZlib[badZlib.size() - 21] ^= 0x5A;
    // Each entry provokes one expected report. ABC.txt and abc.txt clash by case, a:b is a name
    // extraction refuses, the 0xFF byte is not GBK text, and omitted.txt is left out of the
    // catalogue. 00001.tex (format 1) has no expected report of its own.
    const std::map<std::string, std::string> files = {
        {"items\\000\\00001.tex", Bytes(Tex(1, false))},
        {"items\\000\\00002.tex", truncated},
        {"items\\000\\00003.tex", OlderRawTex()},
        {"items\\000\\00004.tex", badZlib},
        {"nolibrary\\000\\00001.tex", Bytes(Tex(5, false))},
        {"items\\000\\ABC.txt", "1"},
        {"items\\000\\abc.txt", "2"},
        {"items\\000\\a:b", "3"},
        {"items\\000\\\xFFx", "4"},
        {"items\\000\\omitted.txt", "5"},
    };
    client.Package("Texture1.qar", files);
    // 99999.tex is listed but the package does not hold it, giving "neither Texture1.qar nor the
    // folder Texture1 holds".
    std::vector<std::string> listed = {"items\\000\\99999.tex"};
    for (const auto& [path, content] : files) {
        if (path != "items\\000\\omitted.txt") listed.push_back(path);
    }
    client.Catalogue("Texture1.qar.hash", listed);
    // Texture3.qar gets no catalogue while Texture4.qar gets one; Texture3 is the package expected
    // to draw "never opens this package".
    client.Package("Texture3.qar", {{"x", "y"}});
    client.Package("Texture4.qar", {{"x", "y"}});
    client.Catalogue("Texture4.qar.hash", {"x"});
    std::string package = dir.Read("client/Data/Texture4.qar");
    // Cutting 40 bytes off the finished Texture4.qar must produce an error naming that package;
    // its expected message is empty, so any text is accepted.
    client.File("Data/Texture4.qar", package.substr(0, package.size() - 40));
    client.File("Data/Data1.qar.hash", "not a catalogue");
    client.File("ini/launcher.ini", "[Config]\nPlayMidi=yes\ngarbage\n");
    // Three bad music entries: broken points at a file that is no PCM WAV, missing has no file at
    // all, and tune in [bkmusic] resolves to music/Background/tune.ogg, which does not open.
    client.File("ini/music.ini", "[player]\n0=chime\n1=broken\n2=missing\n[bkmusic]\n0=tune\n");
    client.File("Data/Data1/music/default/broken.wav", "RIFF????WAVEjunk");
    client.File("music/Background/tune.ogg", "OggS but not really");
    // A file name whose UTF-8 bytes have no GBK form; the report shows each byte escaped as \xNN.
    client.File("extra/\xF0\x9F\x98\x80.txt", "");
    client.File("extra/Readme.txt", "");
    // Readme.txt and README.txt differ only in ASCII case, which is reported as a warning on one
    // of them.
    client.File("extra/README.txt", "");

    // Any error makes the tool exit 1, even when warnings come with it.
    ToolResult result = Check(dir, {client.Root()});
    EXPECT_EQ(result.status, 1) << result.err;
    const struct {
        const char* severity;
        const char* file;
        const char* message;
    } expected[] = {
        {"error", "Data/Texture4.qar", ""},
        {"warning", "Data/Texture3.qar", "never opens this package"},
        {"error", "Data/Data1.qar.hash", "not a key catalogue"},
        {"warning", "Data/Texture1.qar.hash", "neither Texture1.qar nor the folder Texture1 holds"},
        {"warning", "Data/Texture1.qar:items/000/omitted.txt", "does not list it"},
        {"error", "Data/Texture1.qar:items/000/00002.tex", "no pixel data"},
        {"error", "Data/Texture1.qar:items/000/00003.tex", "validator refuses it"},
        {"error", "Data/Texture1.qar:items/000/00004.tex", "does not fill"},
        {"warning", "Data/Texture1.qar:nolibrary/000/00001.tex", "no image library reaches it"},
        {"error", "Data/Texture1.qar", "items/000/abc.txt: the name differs from ABC.txt only in case"},
        {"error", "Data/Texture1.qar", "items/000/a:b: name refused by extraction"},
        {"warning", "Data/Texture1.qar:items/000/\\xFFx", "not GBK text"},
        {"error", "font/gbk16.fnt", "770122 bytes; the engine reads exactly 770112"},
        {"warning", "ini/launcher.ini", "has no 3DMIDI"},
        {"warning", "ini/launcher.ini", "line 3: neither a section"},
        {"error", "ini/music.ini", "[player] 1=broken: music/default/broken.wav is no PCM WAV"},
        {"error", "ini/music.ini", "[player] 2=missing: neither"},
        {"error", "ini/music.ini", "[bkmusic] 0=tune: music/Background/tune.ogg does not open"},
        {"warning", "extra/\\xF0\\x9F\\x98\\x80.txt", "no GBK form"},
        {"warning", "extra/Readme.txt", "only in ASCII case"},
    };
    // Order is not checked. A line matches when it starts with "severity: file: " and holds the
    // message somewhere after that prefix. An empty message matches any line with the prefix,
    // because find("", pos) returns pos.
    for (const auto& e : expected) {
        const std::string start = std::string(e.severity) + ": " + e.file + ": ";
        bool found = false;
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);) {
            // rfind(start, 0) == 0 is a prefix test: the search can only match at position 0.
            found |= line.rfind(start, 0) == 0 && line.find(e.message, start.size()) != std::string::npos;
        }
        EXPECT_TRUE(found) << start << e.message << "\n" << result.out;
    }
}

// The demo's own client folder, made by engine-demo, is clean.
TEST(ClientCheckTest, DemoClientFolderIsClean) {
    TempDir dir;
    // The demo must succeed first; the ASSERT stops the test rather than checking a folder that
    // was never written.
    ToolResult demo = RunTool(ENGINE_DEMO, {"--client", dir / "client", "--out", dir / "out", "--frames", "1"}, dir);
    ASSERT_EQ(demo.status, 0) << demo.err;
    ToolResult result = Check(dir, {dir / "client"});
    EXPECT_EQ(result.status, 0) << result.out;
    // Exit 0 alone is not enough; the text output must also say "no problems".
    EXPECT_NE(result.out.find("no problems"), std::string::npos) << result.out;
}

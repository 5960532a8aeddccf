// fonttool: the engine's bitmap font files. Builds them from a TrueType or
// OpenType face, renders text with them as the engine does, and says what a
// font file is. Exit status: 0 success, 1 failure, 2 usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "core/ByteOrder.h"
#include "platform/codepage/CodePage.h"
#include "platform/win/File.h"
#include "text/FontFiles.h"
#include "text/TextCache.h"
#include "text/TextRasterizer.h"
#include "tools/cli/CommandLine.h"
#include "tools/fonttool/FontBuilder.h"
#include "tools/textool/TexWriter.h"

namespace {

using cli::sCommand_t;

// Each entry is a command's name, usage line and help text. The index that Cli().Choose returns is
// an index into this array, and main reads kCommands[index] directly.
const sCommand_t kCommands[] = {
    {"build", "fonttool build FACE -o FONTDIR [--index N] [--faces PICTURES_DIR]",
     "Writes asc.fnt, ASC14.fnt, asc16.fnt, gbk12/14/16.fnt (every GBK cell the face covers) and face.fnt\n"
     "into FONTDIR. FACE is a TrueType or OpenType file or collection; --index picks the face of a collection\n"
     "(default 0). face.fnt holds the 12 x 12 PNG pictures of PICTURES_DIR in file-name order (at most 100),\n"
     "or no pictures without --faces.\n"},
    {"show", "fonttool show FONTDIR TEXT -o OUT.png [--size 12|14|16]",
     "Renders TEXT (UTF-8, or GBK bytes) with the font files of FONTDIR as the engine's bitmap rasteriser\n"
     "does, white on transparent, and writes it as a PNG. Face codes (0xF8 0xA1..0xFE) draw face pictures.\n"},
    {"info", "fonttool info FILE", "Says which font file FILE is and whether its size is right (exit 1 if not).\n"},
};

// Looks a command up by exact name. An unknown name falls back to the first entry ("build"), so
// callers pass only names present in the array.
const sCommand_t& Command(const char* name) {
    for (const sCommand_t& c : kCommands)
        if (!std::strcmp(c.name, name)) return c;
    return kCommands[0];
}

// fonttool takes "help" for the overview too.
const cli::CCommandLine& Cli() {
    // Built on the first call and shared afterwards by Usage, Fail and main, so all three print
    // with the same program name and command list.
    static const cli::CCommandLine line("fonttool", {std::begin(kCommands), std::end(kCommands)}, {.helpWord = true});
    return line;
}

int Usage(const sCommand_t& c, const std::string& message) { return Cli().Usage(c, message); }

int Fail(const std::string& what, const std::string& reason) { return Cli().Fail(what, reason); }

// Scans every argument after the command, including option values. For example, "-o -h" prints
// help instead of running.
bool WantsHelp(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "-h" || a == "--help") return true;
    return false;
}

// Splits options with one value from positional arguments; false on an
// unknown option or a missing value.
bool ParseOptions(const std::vector<std::string>& args, const std::vector<std::string>& known,
                  std::vector<std::string>* positional, std::vector<std::pair<std::string, std::string>>* options,
                  std::string* error) {
    // Any argument longer than one character that starts with '-' is an option; a lone "-" stays
    // positional. A known option always takes the next argument as its value, even one that starts
    // with '-'. Repeats are all kept in order, so callers that loop over them let the last one
    // win. For example, {"-o","a","x"} gives options [(-o,a)] and positional [x].
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 1 && a[0] == '-') {
            bool ok = false;
            for (const std::string& k : known) ok = ok || k == a;
            if (!ok) return *error = "unknown option " + a, false;
            if (i + 1 >= args.size()) return *error = a + " needs a value", false;
            options->emplace_back(a, args[++i]);
        } else {
            positional->push_back(a);
        }
    }
    return true;
}

// Base 10, and the whole text must be digits. "12px" fails because end stops at 'p', and empty
// text is refused before end is looked at. Values outside 0..65535 are refused too.
bool ParseInt(const std::string& text, int* out) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < 0 || v > 65535) return false;
    *out = int(v);
    return true;
}

int Build(const std::vector<std::string>& args) {
    const sCommand_t& c = Command("build");
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;
    std::string error, out, faces;
    int index = 0;
    // Options are applied in order, so a later -o or --faces replaces an earlier one.
    if (!ParseOptions(args, {"-o", "--index", "--faces"}, &positional, &options, &error)) return Usage(c, error);
    for (const auto& [name, value] : options) {
        if (name == "-o") out = value;
        if (name == "--faces") faces = value;
        if (name == "--index" && !ParseInt(value, &index)) return Usage(c, "--index needs a face number");
    }
    // Exactly one positional argument is taken as FACE; extra ones are a usage error, not ignored.
    if (positional.size() != 1 || out.empty()) return Usage(c, "one FACE and -o FONTDIR are needed");
    sFontBuildReport_t report;
    if (!BuildFontFiles(positional[0], index, out, faces, &report, &error)) return Fail("build", error);
    // The 7 matches the seven files BuildFontFiles writes: three ASCII sizes, three GBK sizes and
    // face.fnt.
    printf("%s: 7 font files, %d GBK cells covered, %d face pictures\n", out.c_str(), report.gbkCells, report.faces);
    return 0;
}

// TEXT as GBK: UTF-8 with non-ASCII characters is converted, anything else
// is taken as GBK bytes already.
std::string TextAsGbk(const std::string& text) {
    bool ok = false;
    std::string gbk = platform::Utf8ToGbk(text, &ok);
    return ok ? gbk : text;
}

int Show(const std::vector<std::string>& args) {
    const sCommand_t& c = Command("show");
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;
    std::string error, out;
    int size = 12;
    // The size stays 12 unless --size gives 14 or 16.
    if (!ParseOptions(args, {"-o", "--size"}, &positional, &options, &error)) return Usage(c, error);
    for (const auto& [name, value] : options) {
        if (name == "-o") out = value;
        if (name == "--size" && (!ParseInt(value, &size) || (size != 12 && size != 14 && size != 16)))
            return Usage(c, "--size is 12, 14 or 16");
    }
    if (positional.size() != 2 || out.empty()) return Usage(c, "FONTDIR, TEXT and -o OUT.png are needed");
    // Checked here because the result of LoadFontFolder is not looked at, so a missing folder
    // would otherwise pass silently.
    if (!std::filesystem::is_directory(positional[0])) return Fail(positional[0], "not a folder");
    CFontFiles files;
    files.LoadFontFolder(positional[0]);
    CTextRasterizer rasterizer(files, nullptr);
    sTextTex_t entry;
    // Colour 0xFFFFFFFF has every channel at full value. Render sets entry.width and entry.height,
    // which size the picture below.
    entry.kind = 0;
    entry.size = size;
    entry.colour = 0xFFFFFFFF;
    const std::string text = TextAsGbk(positional[1]);
    // Render fails when the text cannot fit one picture. It is the only failure reported here, and
    // it leaves no pixels to write.
    if (!rasterizer.Render(entry, text.c_str(), 0)) return Fail("show", "the text is too wide for one picture");
    sPicture_t picture;
    picture.width = entry.width;
    picture.height = entry.height;
    picture.rgba.resize(size_t(entry.width) * entry.height * 4);
    const uint32_t* pixels = rasterizer.Pixels();
    // Each pixel is a 32-bit word with alpha in bits 24-31, red in 16-23, green in 8-15 and blue
    // in 0-7, repacked into RGBA byte order. For example, 0xFF102030 becomes bytes 10 20 30 FF.
    for (size_t i = 0; i < size_t(entry.width) * entry.height; ++i) {
        picture.rgba[4 * i] = uint8_t(pixels[i] >> 16);
        picture.rgba[4 * i + 1] = uint8_t(pixels[i] >> 8);
        picture.rgba[4 * i + 2] = uint8_t(pixels[i]);
        picture.rgba[4 * i + 3] = uint8_t(pixels[i] >> 24);
    }
    if (!WritePngFile(out, picture, &error)) return Fail(out, error);
    printf("%s: %d x %d\n", out.c_str(), entry.width, entry.height);
    return 0;
}

// The index follows the order of kFontFileSpecs: 0-5 are the glyph files and 6 is face.fnt. There
// is no bounds check, so callers pass only 0..6.
const char* Describe(int order) {
    static const char* const kWhat[7] = {"ASCII font, 12 pixels", "GBK font, 12 pixels", "ASCII font, 14 pixels",
                                         "GBK font, 14 pixels",   "ASCII font, 16 pixels", "GBK font, 16 pixels",
                                         "face pictures"};
    return kWhat[order];
}

int Info(const std::vector<std::string>& args) {
    const sCommand_t& c = Command("info");
    if (args.size() != 1) return Usage(c, "one FILE is needed");
    const std::string& path = args[0];
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return Fail(path, "no such file");
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return Fail(path, "cannot read its size");
    std::string name = std::filesystem::path(path).filename().string();
    // The name match ignores case. If no name matches, the size is tried next, but only for the
    // six glyph files, because face.fnt has no fixed size.
    int order = -1;
    for (int i = 0; i < 7; ++i)
        if (!strcasecmp(name.c_str(), kFontFileSpecs[i].name)) order = i;
    // A renamed glyph file is still known by its size.
    for (int i = 0; i < 6 && order < 0; ++i)
        if (size == uintmax_t(kFontFileSpecs[i].size)) order = i;
    // A file unknown by both name and size is a failure, not a guess.
    if (order < 0) return Fail(path, "not one of the seven font files (by name or size)");
    // Orders 0-5 have one fixed size. face.fnt's size depends on the picture count stored in its
    // first two bytes.
    if (order < 6) {
        const uintmax_t expected = uintmax_t(kFontFileSpecs[order].size);
        printf("%s: %s (%s), %ju bytes", path.c_str(), kFontFileSpecs[order].name, Describe(order), size);
        if (size == expected) return printf(", size right\n"), 0;
        printf(", size wrong: %ju expected\n", expected);
        return cli::kExitFailure;
    }
    // Only the 2-byte count is read; the pictures themselves are not decoded.
    FILE* f = platform::OpenNativeFile(path.c_str(), "rb");
    uint8_t countBytes[2] = {};
    const bool haveCount = f && fread(countBytes, 1, 2, f) == 2;
    if (f) fclose(f);
    if (!haveCount) return Fail(path, "face.fnt without its 2-byte count");
    const int count = ReadU16(countBytes);
    // Each picture takes 288 bytes after the 2-byte count. For example, 3 pictures make 2 + 864 =
    // 866 bytes.
    const uintmax_t expected = 2 + uintmax_t(288) * count;
    printf("%s: face.fnt (%s), %d pictures, %ju bytes", path.c_str(), Describe(6), count, size);
    // The count limit is checked before the size, so a file over the limit fails even when its
    // size matches its count.
    if (count > kMaxFaceCount) return printf(", count above 100: the engine loads no faces\n"), cli::kExitFailure;
    if (size == expected) return printf(", size right\n"), 0;
    printf(", size wrong: %ju expected\n", expected);
    return cli::kExitFailure;
}

}  // namespace

// Choose returns the command's index, or a negative value with the exit status already set, for
// help or a usage error.
int main(int argc, char** argv) {
    int status = 0;
    const int index = Cli().Choose(argc, argv, &status);
    if (index < 0) return status;
    const sCommand_t& c = kCommands[index];
    // argv[1] is the command Choose matched, so the command's own arguments start at argv[2].
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (WantsHelp(args)) {
        cli::CCommandLine::PrintHelp(c);
        return 0;
    }
    // Only three commands exist, so any name other than build or show runs Info.
    return Cli().Run(argc, argv, [&] {
        const std::string command = c.name;
        if (command == "build") return Build(args);
        if (command == "show") return Show(args);
        return Info(args);
    });
}

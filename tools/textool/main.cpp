// textool: pictures to .tex files and back, and a look inside .tex files.
// Exit status: 0 success, 1 failure, 2 usage error.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/ByteOrder.h"
#include "platform/win/File.h"
#include "stream/MemoryStream.h"
#include "texture/PixelConvert.h"
#include "texture/TexBlock.h"
#include "texture/TexDecoder.h"
#include "texture/TextureD3D.h"
#include "tools/cli/CommandLine.h"
#include "tools/textool/TexWriter.h"

namespace {

using cli::sCommand_t;

// One entry per command: name, usage line and help text. The order here defines the index that
// Cli().Choose returns.
const sCommand_t kCommands[] = {
    {"encode", "textool encode IN.png... -o OUT.tex [--format argb32|argb4444|dxt1|dxt3] [--zlib] [--block WxH] "
               "[--delay MS] [--anchor X,Y]",
     "Writes the pictures as the frames of a .tex file (current layout). Blocks are 128x128 unless --block says\n"
     "otherwise (at most 512 a side; DXT sides multiples of 4). --zlib compresses every block.\n"},
    {"decode", "textool decode IN.tex -o OUT.png [--frame N | --sheet]",
     "Writes frame N (default 0) as an 8-bit RGBA PNG of the frame's drawable size, blocks placed as the\n"
     "engine draws them. --sheet puts every frame side by side, left to right.\n"},
    {"info", "textool info IN.tex", "Prints the layout, the frames and every block.\n"},
    {"old-encode", "textool old-encode IN.png... -o OUT.tex [--runs|--blocks] [--alpha]",
     "Writes the older layout: raw 4:4:4:4 pixels, colour runs (--runs) or 4x4 colour blocks (--blocks, sides\n"
     "multiples of 4), and with --alpha an alpha run stream per block. The engine's older-layout validator\n"
     "accepts only frames up to 2048x2048 and expects an alpha stream only with --blocks: --alpha with raw\n"
     "pixels or --runs makes files the decoder reads but the validator refuses.\n"},
    {"check", "textool check IN.tex",
     "Exit 0 when the file is consistent; otherwise 1 with one line per problem.\n"},
};

// textool takes only -h and --help for the overview and does not quote an
// unknown command.
const cli::CCommandLine& Cli() {
    // Built once on first use and shared by Usage, Fail and main.
    static const cli::CCommandLine line("textool", {std::begin(kCommands), std::end(kCommands)},
                                        {.quoteUnknown = false});
    return line;
}

// Returns the exit status that CCommandLine chooses for a usage error.
int Usage(const sCommand_t& c, const std::string& message) { return Cli().Usage(c, message); }

// Reports one problem for one file and returns the failure status; RunCheck calls it once per
// problem.
int Fail(const std::string& file, const std::string& reason) { return Cli().Fail(file, reason); }

// A regular file of at most 4 GiB - 1 bytes, the most a stream addresses.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* out) {
    int64_t size = 0;
    // The opener also reports the file size, which sets the buffer length before reading.
    FILE* file = platform::OpenNativeFile(path.c_str(), "rb", &size);
    if (!file) return false;
    // This limit matches the unsigned length that CMemoryStream receives in DecodeFile.
    bool ok = size <= int64_t(UINT32_MAX);
    if (ok) {
        out->resize(size_t(size));
        // A short read counts as a failure.
        ok = fread(out->data(), 1, out->size(), file) == out->size();
    }
    fclose(file);
    return ok;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Truncates any existing file; the result is the stream's state after the write.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

bool ParseInt(const std::string& text, long lo, long hi, long* value) {
    char* end = nullptr;
    errno = 0;
    // Parses base 10, and the whole text must be consumed and lie in lo..hi. So "12x", an empty
    // string and an out-of-range value (errno set) all fail. On failure, value is left unchanged.
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || errno || v < lo || v > hi) return false;
    *value = v;
    return true;
}

bool ParsePair(const std::string& text, char sep, long lo, long hi, long* a, long* b) {
    // Splits at the first separator and requires both halves to parse: "128x64" gives 128 and 64,
    // while "1x2x3" fails because "2x3" is not a number.
    const size_t at = text.find(sep);
    return at != std::string::npos && ParseInt(text.substr(0, at), lo, hi, a) &&
           ParseInt(text.substr(at + 1), lo, hi, b);
}

// Options of one command line: flags without values and options with one.
struct sArgs_t {
    // Values stay as text here and are checked by the command that uses them.
    std::vector<std::string> inputs;
    std::string output, format, block, delay, anchor, frame;
    bool zlib = false, sheet = false, runs = false, blocks = false, alpha = false, help = false;
};

bool Parse(const sCommand_t& c, int argc, char** argv, sArgs_t* args, std::string* error) {
    // argv[1] is the command name, so options start at index 2.
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument as this option's value and moves i past it.
        auto value = [&](std::string* into) {
            if (i + 1 >= argc) {
                *error = a + " needs a value";
                return false;
            }
            *into = argv[++i];
            return true;
        };
        const std::string name = c.name;
        // Each option is accepted only by the commands it belongs to; anywhere else it falls
        // through to the unknown-option error. A lone "-" counts as an input.
        if (a == "-h" || a == "--help") args->help = true;
        else if (a == "-o" && name != "info" && name != "check") { if (!value(&args->output)) return false; }
        else if (name == "encode" && a == "--format") { if (!value(&args->format)) return false; }
        else if (name == "encode" && a == "--block") { if (!value(&args->block)) return false; }
        else if (name == "encode" && a == "--delay") { if (!value(&args->delay)) return false; }
        else if (name == "encode" && a == "--anchor") { if (!value(&args->anchor)) return false; }
        else if (name == "encode" && a == "--zlib") args->zlib = true;
        else if (name == "decode" && a == "--frame") { if (!value(&args->frame)) return false; }
        else if (name == "decode" && a == "--sheet") args->sheet = true;
        else if (name == "old-encode" && a == "--runs") args->runs = true;
        else if (name == "old-encode" && a == "--blocks") args->blocks = true;
        else if (name == "old-encode" && a == "--alpha") args->alpha = true;
        else if (a.size() > 1 && a[0] == '-') {
            *error = "unknown option " + a;
            return false;
        } else args->inputs.push_back(a);
    }
    return true;
}

// Stops at the first file that cannot be read and leaves Fail's status in *status.
bool ReadPictures(const std::vector<std::string>& inputs, std::vector<sPicture_t>* pictures, int* status) {
    for (const std::string& path : inputs) {
        sPicture_t p;
        std::string error;
        if (!ReadPngFile(path, &p, &error)) {
            *status = Fail(path, error);
            return false;
        }
        pictures->push_back(std::move(p));
    }
    return true;
}

int RunEncode(const sCommand_t& c, const sArgs_t& args) {
    if (args.inputs.empty() || args.output.empty()) return Usage(c, "needs IN.png... and -o OUT.tex");
    sTexEncodeOptions_t options;
    if (!args.format.empty()) {
        // The names map to the codes that sTexEncodeOptions_t uses (0, 1, 4, 5); -1 marks no
        // match.
        const char* names[] = {"argb32", "argb4444", "dxt1", "dxt3"};
        const int codes[] = {0, 1, 4, 5};
        options.format = -1;
        for (int i = 0; i < 4; ++i)
            if (args.format == names[i]) options.format = codes[i];
        if (options.format < 0) return Usage(c, "unknown format " + args.format);
    }
    long a = 0, b = 0;
    if (!args.block.empty()) {
        // Only the side range is checked here; EncodeTex refuses DXT sides that are not multiples
        // of 4.
        if (!ParsePair(args.block, 'x', 1, kMaxBlockSide, &a, &b))
            return Usage(c, "--block takes WxH, each 1.." + std::to_string(kMaxBlockSide));
        options.blockWidth = int(a);
        options.blockHeight = int(b);
    }
    if (!args.delay.empty()) {
        if (!ParseInt(args.delay, 0, 0xFFFFFFFFL, &a)) return Usage(c, "--delay takes a number of milliseconds");
        options.delay = uint32_t(a);
    }
    if (!args.anchor.empty()) {
        // This is the range of a signed 16-bit value; EncodeTex stores the anchor in 16 bits.
        if (!ParsePair(args.anchor, ',', -32768, 32767, &a, &b)) return Usage(c, "--anchor takes X,Y");
        options.anchorX = int(a);
        options.anchorY = int(b);
    }
    options.zlib = args.zlib;
    std::vector<sPicture_t> pictures;
    int status = 0;
    if (!ReadPictures(args.inputs, &pictures, &status)) return status;
    std::string error;
    const std::vector<uint8_t> bytes = EncodeTex(pictures, options, &error);
    // A written file always starts with the header, so an empty result means EncodeTex refused the
    // input.
    if (bytes.empty()) return Fail(args.output, error);
    if (!WriteFileBytes(args.output, bytes)) return Fail(args.output, "cannot write the file");
    return 0;
}

int RunOldEncode(const sCommand_t& c, const sArgs_t& args) {
    if (args.inputs.empty() || args.output.empty()) return Usage(c, "needs IN.png... and -o OUT.tex");
    // --runs and --blocks choose the colour coding; with neither, pixels are stored raw. The delay
    // stays 0, because old-encode takes no --delay.
    if (args.runs && args.blocks) return Usage(c, "--runs and --blocks exclude each other");
    sOldEncodeOptions_t options;
    options.colour = args.runs ? eOldColour::Runs : args.blocks ? eOldColour::Blocks : eOldColour::Raw;
    options.alpha = args.alpha;
    std::vector<sPicture_t> pictures;
    int status = 0;
    if (!ReadPictures(args.inputs, &pictures, &status)) return status;
    std::string error;
    const std::vector<uint8_t> bytes = EncodeOldTex(pictures, options, &error);
    if (bytes.empty()) return Fail(args.output, error);
    if (!WriteFileBytes(args.output, bytes)) return Fail(args.output, "cannot write the file");
    return 0;
}

// Decodes a file; null with the reason when the decoder refuses it.
std::unique_ptr<CTextureD3D, void (*)(CTextureD3D*)> DecodeFile(const std::string& path,
                                                                 std::vector<uint8_t>* bytes, std::string* error) {
    // The deleter releases the texture's blocks before deleting it, and does nothing for null.
    auto release = [](CTextureD3D* t) {
        if (!t) return;
        t->ReleaseBlocks();
        delete t;
    };
    std::unique_ptr<CTextureD3D, void (*)(CTextureD3D*)> none(nullptr, release);
    // bytes is filled for the caller; RunInfo uses it to read the raw header.
    if (!ReadFileBytes(path, bytes)) {
        *error = "cannot read the file";
        return none;
    }
    CMemoryStream stream(bytes->data(), unsigned(bytes->size()), false);
    CTextureD3D* texture = DecodeTex(stream);
    // A refused decode still returns a null pointer carrying the same deleter.
    if (!texture) *error = "not a .tex file (unknown version or refused flags)";
    return std::unique_ptr<CTextureD3D, void (*)(CTextureD3D*)>(texture, release);
}

int RunDecode(const sCommand_t& c, const sArgs_t& args) {
    // --frame and --sheet are exclusive; with neither, frame 0 is written.
    if (args.inputs.size() != 1 || args.output.empty()) return Usage(c, "needs one IN.tex and -o OUT.png");
    if (args.sheet && !args.frame.empty()) return Usage(c, "--frame and --sheet exclude each other");
    long frame = 0;
    if (!args.frame.empty() && !ParseInt(args.frame, 0, 0xFFFF, &frame)) return Usage(c, "--frame takes a number");
    std::vector<uint8_t> bytes;
    std::string error;
    auto texture = DecodeFile(args.inputs[0], &bytes, &error);
    if (!texture) return Fail(args.inputs[0], error);
    sPicture_t out;
    if (!args.sheet) {
        if (!RenderFrame(*texture, uint32_t(frame), &out, &error)) return Fail(args.inputs[0], error);
    } else {
        std::vector<sPicture_t> frames;
        uint64_t total = 0;
        for (uint32_t i = 0; i < texture->GetFrameCount(); ++i) {
            sPicture_t p;
            // Each frame gets only the pixel budget the earlier frames left, so all frames
            // together stay within kMaxPicturePixels.
            if (!RenderFrame(*texture, i, &p, &error, kMaxPicturePixels - total))
                return Fail(args.inputs[0], error);
            total += uint64_t(p.width) * p.height;
            frames.push_back(std::move(p));
        }
        for (const sPicture_t& p : frames) {
            out.width += p.width;
            out.height = std::max(out.height, p.height);
        }
        // The sheet is the sum of the frame widths by the tallest height, so it can still exceed
        // the limit: frames of 100x10 and 10x100 hold 2,000 pixels, but the sheet is 110x100, or
        // 11,000.
        if (uint64_t(out.width) * out.height > kMaxPicturePixels)
            return Fail(args.inputs[0], "the sheet is too large to hold in memory");
        // Frames are top-aligned; below a shorter frame the sheet stays transparent black.
        out.rgba.assign(size_t(out.width) * out.height * 4, 0);
        int left = 0;
        for (const sPicture_t& p : frames) {
            for (int y = 0; y < p.height; ++y)
                std::memcpy(&out.rgba[(size_t(y) * out.width + left) * 4], &p.rgba[size_t(y) * p.width * 4],
                            size_t(p.width) * 4);
            left += p.width;
        }
    }
    // A sheet from a file with no frames, or a frame with no drawable area, would produce a PNG
    // without pixels.
    if (out.width == 0 || out.height == 0) return Fail(args.inputs[0], "the frame is empty");
    if (!WritePngFile(args.output, out, &error)) return Fail(args.output, error);
    return 0;
}

const char* FormatName(int code) {
    switch (code) {
        case 0: return "argb32";
        case 1: return "argb4444";
        case 4: return "dxt1";
        case 5: return "dxt3";
        default: return "unknown";
    }
}

int RunInfo(const sCommand_t& c, const sArgs_t& args) {
    if (args.inputs.size() != 1) return Usage(c, "needs one IN.tex");
    std::vector<uint8_t> bytes;
    std::string error;
    auto texture = DecodeFile(args.inputs[0], &bytes, &error);
    if (!texture) return Fail(args.inputs[0], error);
    // The current layout starts with kTexMagic; anything else the decoder accepted is printed as
    // the older layout.
    const bool current = bytes.size() >= 4 && ReadU32(bytes.data()) == kTexMagic;
    printf("layout: %s\nframes: %u\ndelay: %u\nflags: 0x%X\n", current ? "current" : "older (version 3)",
           texture->GetFrameCount(), texture->GetFrameDelay(),
           current ? texture->GetFlags() : (bytes.size() > 1 ? bytes[1] : 0u));
    for (uint32_t i = 0; i < texture->GetFrameCount(); ++i) {
        const sTexFrame_t& f = *texture->GetFrame(i);
        printf("frame %u: size %ux%u texture %ux%u offset %d,%d anchor %d,%d grid %ux%u\n", i, f.width, f.height,
               f.textureWidth, f.textureHeight, f.offsetX, f.offsetY, f.anchorX, f.anchorY, f.columns, f.rows);
        // Frames without blocks list none.
        for (size_t j = 0; f.blocks && j < size_t(f.columns) * f.rows; ++j) {
            const CTexBlock& b = f.blocks[j];
            printf("  block %zu: %s %ux%u %s data %u%s\n", j, FormatName(b.pixelFormat), b.width, b.height,
                   b.compressed ? "zlib" : "raw", b.dataSize, b.data ? "" : " (no data)");
        }
    }
    return 0;
}

// Every limit the current-layout decoder applies, one line per problem.
std::vector<std::string> CheckCurrent(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> problems;
    // Starts after the 4-byte magic, which RunCheck has already matched.
    size_t at = 4;
    // take returns the next n bytes, or null when fewer remain. at never passes the end, so the
    // subtraction cannot wrap.
    auto take = [&](size_t n) -> const uint8_t* {
        if (bytes.size() - at < n) return nullptr;
        const uint8_t* p = &bytes[at];
        at += n;
        return p;
    };
    const uint8_t* h = take(4);
    if (!h) return {"truncated header"};
    const uint32_t headerSize = ReadU32(h);
    uint8_t header[20] = {};
    // At most 20 header bytes are copied; a shorter header leaves the missing fields zero.
    const uint8_t* hp = take(std::min<uint32_t>(headerSize, 20));
    if (!hp) return {"truncated header"};
    std::memcpy(header, hp, std::min<uint32_t>(headerSize, 20));
    if (headerSize < 20) problems.push_back("header size " + std::to_string(headerSize) + " is below 20");
    // The offsets match what EncodeTex writes: frame header size, block header size, flags, delay,
    // frame count.
    const uint32_t frameHeader = ReadU32(header), blockHeader = ReadU32(header + 4), count = ReadU32(header + 16);
    if (count == 0 || count > kTexMaxFrames) {
        problems.push_back("frame count " + std::to_string(count) + " is outside 1..256");
        // Without a valid frame count the rest of the file cannot be walked, so checking stops
        // here.
        return problems;
    }
    if (frameHeader < 20) problems.push_back("frame header size " + std::to_string(frameHeader) + " is below 20");
    if (blockHeader < 16) problems.push_back("block header size " + std::to_string(blockHeader) + " is below 16");
    uint64_t blocksLeft = kMaxBlocksPerFile;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t fr[20] = {};
        const uint8_t* p = take(std::min<uint32_t>(frameHeader, 20));
        if (!p) {
            problems.push_back("frame " + std::to_string(i) + ": truncated header");
            return problems;
        }
        std::memcpy(fr, p, std::min<uint32_t>(frameHeader, 20));
        // Frame-header bytes beyond the first 20 are skipped.
        if (frameHeader > 20 && !take(frameHeader - 20)) return problems;
        // Columns times rows from the frame header. blocksLeft counts down the file-wide limit
        // across all frames.
        const uint64_t blocks = uint64_t(ReadU16(fr + 16)) * ReadU16(fr + 18);
        if (blocks > blocksLeft) {
            problems.push_back("frame " + std::to_string(i) + ": more than " + std::to_string(kMaxBlocksPerFile) +
                               " blocks in the file");
            return problems;
        }
        blocksLeft -= blocks;
        for (uint64_t j = 0; j < blocks; ++j) {
            const std::string where = "frame " + std::to_string(i) + " block " + std::to_string(j) + ": ";
            uint8_t bh[16] = {};
            const uint8_t* q = take(std::min<uint32_t>(blockHeader, 16));
            if (!q) {
                problems.push_back(where + "truncated header");
                return problems;
            }
            std::memcpy(bh, q, std::min<uint32_t>(blockHeader, 16));
            if (blockHeader > 16 && !take(blockHeader - 16)) return problems;
            const int format = bh[1];
            const uint32_t w = ReadU16(bh + 4), hgt = ReadU16(bh + 6), size = ReadU32(bh + 8);
            if (format != 0 && format != 1 && format != 4 && format != 5)
                problems.push_back(where + "unknown pixel format " + std::to_string(format));
            // A block with no data has nothing further to check.
            if (size == 0) continue;
            const uint8_t* data = take(size);
            if (!data) {
                problems.push_back(where + "data size " + std::to_string(size) + " runs past the end of the file");
                return problems;
            }
            // Raw blocks must carry at least the bytes their format and size need; extra bytes are
            // accepted.
            const uint64_t needed = PixelDataSize(format, w, hgt);
            if (bh[0] == 0 && size < needed)
                problems.push_back(where + "data size " + std::to_string(size) + " is below the " +
                                   std::to_string(needed) + " bytes a " + std::to_string(w) + "x" +
                                   std::to_string(hgt) + " block needs");
            // Compressed blocks are checked by inflating them through BlockPixels on a temporary
            // block that points into the file's bytes.
            if (bh[0] != 0) {
                CTexBlock block;
                block.compressed = 1;
                block.pixelFormat = uint8_t(format);
                block.width = uint16_t(w);
                block.height = uint16_t(hgt);
                block.dataSize = size;
                block.data = const_cast<uint8_t*>(data);
                std::vector<uint8_t> scratch(kInflateScratchSize);
                if (!BlockPixels(block, scratch.data()))
                    problems.push_back(where + "compressed data does not inflate to the block's " +
                                       std::to_string(needed) + " bytes");
                block.data = nullptr;
            }
            // Every block, raw or compressed, must fit some device texture size class.
            if (!ChoosePool(ePoolChoice::CurrentLayout, format, int(w), int(hgt)))
                problems.push_back(where + std::to_string(w) + "x" + std::to_string(hgt) +
                                   " is larger than every device texture size class");
        }
    }
    // The walk must end exactly at the end of the file.
    if (at != bytes.size()) problems.push_back(std::to_string(bytes.size() - at) + " bytes after the last frame");
    return problems;
}

int RunCheck(const sCommand_t& c, const sArgs_t& args) {
    if (args.inputs.size() != 1) return Usage(c, "needs one IN.tex");
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(args.inputs[0], &bytes)) return Fail(args.inputs[0], "cannot read the file");
    std::vector<std::string> problems;
    // Files without the magic go to the older-layout validator, which gives a single yes or no.
    if (bytes.size() >= 4 && ReadU32(bytes.data()) == kTexMagic) {
        problems = CheckCurrent(bytes);
    } else if (!ValidateOldTex(bytes.data(), bytes.size())) {
        problems.push_back("the older-layout validator refuses the file");
    }
    // Each problem is printed on its own line; the exit status is set once below.
    for (const std::string& p : problems) Fail(args.inputs[0], p);
    return problems.empty() ? 0 : cli::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    // A negative index means no command was chosen, and status already holds the exit code.
    const int index = Cli().Choose(argc, argv, &status);
    if (index < 0) return status;
    const sCommand_t& c = kCommands[index];
    sArgs_t args;
    std::string error;
    // Options are parsed before --help is honoured, so an unknown option is reported even
    // alongside --help.
    if (!Parse(c, argc, argv, &args, &error)) return Usage(c, error);
    if (args.help) {
        cli::CCommandLine::PrintHelp(c);
        return 0;
    }
    // The chosen command runs inside Cli().Run, whose return value is the exit status.
    return Cli().Run(argc, argv, [&] {
        const std::string name = c.name;
        if (name == "encode") return RunEncode(c, args);
        if (name == "old-encode") return RunOldEncode(c, args);
        if (name == "decode") return RunDecode(c, args);
        if (name == "info") return RunInfo(c, args);
        // check is the only command left, since kCommands has five entries.
        return RunCheck(c, args);
    });
}

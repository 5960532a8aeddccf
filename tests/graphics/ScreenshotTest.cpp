// Screenshots: the request on the rendering thread, the writer thread and the
// JPEG files it leaves, decoded with libjpeg and compared with the back buffer
// read back from the software device.
#include <gtest/gtest.h>

#include <csetjmp>
#include <csignal>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include <jpeglib.h>

#include "core/Host.h"
#include "graphics/GraphicD3D.h"
#include "graphics/ScreenshotWriter.h"
#include "platform/d3d9/D3D9TestHooks.h"
#include "platform/d3dx/D3DX9.h"
#include "platform/win/Debug.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "testing/FakeHost.h"
#include "testing/GraphicsSetup.h"
#include "testing/TempDir.h"

namespace {

namespace d3d9 = platform::d3d9;
namespace fs = std::filesystem;

// Holds what Decode reads from a JPEG: frame size, component count, scan mode, sampling factors,
// the first two quantization tables and the pixels as packed RGB bytes, row by row. ok stays false
// unless decoding reached the end.
struct sDecoded_t {
    bool ok = false;
    int width = 0, height = 0, components = 0;
    bool progressive = false;
    bool sof0 = false;  // a baseline frame header in the file
    // sampling[c][0] is the horizontal and sampling[c][1] the vertical factor of component c; only
    // the first three components are recorded.
    int sampling[3][2] = {};
    // Tables 0 and 1 as 64 values each; a table the file does not define stays empty.
    std::vector<uint16_t> quant[2];
    std::vector<uint8_t> rgb;
    // Packs the three bytes at (x, y) into a word with alpha forced to 0xFF, e.g. bytes 0x30,
    // 0x20, 0x10 give 0xFF302010. There is no bounds check, so x must be below width and y below
    // height.
    uint32_t Pixel(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return 0xFF000000u | (p[0] << 16) | (p[1] << 8) | p[2];
    }
};

// The manager must be the first member: libjpeg only hands back info->err, and DecodeErrorExit
// casts that pointer back to the whole struct to reach the jump buffer.
struct sDecodeError_t {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which ends the process, with a jump back into Decode, so
// a corrupt or truncated file yields ok == false instead.
void DecodeErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<sDecodeError_t*>(info->err)->jump, 1); }

// A missing or unreadable file gives an empty vector, which Decode treats as a failed decode
// because it is shorter than four bytes.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

// Checks the raw header bytes for markers first, then lets libjpeg parse the header and decode
// every scanline into RGB.
sDecoded_t Decode(const std::string& path) {
    sDecoded_t out;
    std::vector<uint8_t> bytes = ReadBytes(path);
    if (bytes.size() < 4) return out;
    // The scan stops at the first start-of-scan marker, so byte pairs inside the entropy-coded
    // data cannot be mistaken for a frame header; sof0 only reflects the headers.
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) out.sof0 = true;
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) break;  // scan data follows
    }
    jpeg_decompress_struct info;
    sDecodeError_t error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = DecodeErrorExit;
    // setjmp returns nonzero only when DecodeErrorExit jumps here after a libjpeg error; the
    // decompressor is destroyed and the partial result is returned as failed.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        out.ok = false;
        return out;
    }
    jpeg_create_decompress(&info);
    // libjpeg reads straight from bytes, which must stay alive until decompression ends.
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    out.width = static_cast<int>(info.image_width);
    out.height = static_cast<int>(info.image_height);
    out.components = info.num_components;
    out.progressive = info.progressive_mode;
    for (int c = 0; c < 3 && c < info.num_components; ++c) {
        out.sampling[c][0] = info.comp_info[c].h_samp_factor;
        out.sampling[c][1] = info.comp_info[c].v_samp_factor;
    }
    // Tables are copied after the header is read, since that is where the file's tables are
    // loaded.
    for (int t = 0; t < 2; ++t) {
        if (info.quant_tbl_ptrs[t]) out.quant[t].assign(info.quant_tbl_ptrs[t]->quantval, info.quant_tbl_ptrs[t]->quantval + 64);
    }
    // Asking for RGB output makes libjpeg convert from the file's colour space, so each output row
    // is exactly width * 3 bytes, matching the rgb buffer.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    // Each call writes one row in place; the row offset is taken from output_scanline before the
    // call advances it.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &out.rgb[static_cast<size_t>(info.output_scanline) * out.width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    out.ok = true;
    return out;
}

// libjpeg's own tables at quality 95, from a compressor set up the same way.
std::vector<uint16_t> ExpectedQuant(int table) {
    // Builds a compressor only to read its tables. in_color_space must be set before
    // jpeg_set_defaults, which picks its defaults from it, and TRUE in jpeg_set_quality keeps
    // every table entry within the baseline limit of 255.
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    info.in_color_space = JCS_RGB;
    info.input_components = 3;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    std::vector<uint16_t> q(info.quant_tbl_ptrs[table]->quantval, info.quant_tbl_ptrs[table]->quantval + 64);
    jpeg_destroy_compress(&info);
    return q;
}

// Compares the decoded image with the frame window at (left, top), whose rows are frameWidth words
// long. Each of the three low bytes of a word counts as one channel; alpha is ignored.
double Psnr(const sDecoded_t& image, const std::vector<uint32_t>& frame, int frameWidth, int left, int top) {
    double sum = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint32_t a = image.Pixel(x, y), b = frame[static_cast<size_t>(y + top) * frameWidth + x + left];
            for (int shift : {0, 8, 16}) {
                const double d = static_cast<double>((a >> shift) & 0xFF) - static_cast<double>((b >> shift) & 0xFF);
                sum += d * d;
            }
        }
    }
    // A result of 35 dB, the tests' threshold, means a mean squared error of about 20.6 per
    // channel: 65025 / 20.6 is about 3157, and 10 * log10(3157) is about 35.0.
    const double mse = sum / (3.0 * image.width * image.height);
    // Identical images would divide by zero in the logarithm, so they report 99 dB instead.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Holds the writer at its gate until the test opens it.
struct sGate_t {
    std::mutex mutex;
    std::condition_variable changed;
    // entered and open are never reset, so each gate serves a single writer pass.
    bool entered = false;
    bool open = false;
    // Runs on the writer thread: announces that the writer has arrived, then blocks it until Open
    // is called.
    void Enter() {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    // Returns once Enter has run, so the test knows the writer is busy before it sends another
    // request.
    void WaitEntered() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
};

class ScreenshotTest : public ::testing::Test {
protected:
    // The present sink accepts every present, so presenting succeeds without a real display.
    void SetUp() override {
        window = testsupport::PrepareGraphics(host, temp.path(), 1024, 768);
        ASSERT_NE(window, nullptr);
        d3d9::SetPresentSink([](HWND, const void*, int, int, int, const RECT*, const RECT*) { return true; });
        graphic = std::make_unique<CGraphicD3D>();
    }

    // The writer hooks are cleared before the graphic is destroyed, because the hook lambdas
    // capture locals of a test body that no longer exist. The final checks require that every
    // surface and device made by the test has been released.
    void TearDown() override {
        CScreenshotWriter::SetWriterGate(nullptr);
        CScreenshotWriter::SetWaitHook(nullptr);
        CScreenshotWriter::FailNthWrite(0);
        platform::SetDebugOutputHook(nullptr);
        graphic.reset();
        DestroyWindow(window);
        SetHost(nullptr);
        platform::ResetDisplay();
        d3d9::ResetD3D9Hooks();
        EXPECT_EQ(d3d9::LiveObjects(d3d9::ObjectKind::Surface), 0);
        EXPECT_EQ(d3d9::LiveObjects(d3d9::ObjectKind::Device), 0);
    }

    static void SetDesktop(int width, int height, platform::DesktopFormat format) {
        platform::DisplayConfig config;
        // 32 bits per pixel for X8R8G8B8 and 16 for any other format, at 60 Hz. Tests call this
        // before Create, and the back buffer format then follows the desktop, as the R5G6B5 test
        // asserts.
        config.desktop = {format == platform::DesktopFormat::X8R8G8B8 ? 32 : 16, width, height, 60};
        config.format = format;
        platform::SetDisplayConfig(config);
    }

    // The requested 1024 x 768 is not necessarily what the back buffer gets (the wide test gets
    // 2560), so BackWidth and BackHeight read the real size from the present parameters.
    void Create() { ASSERT_EQ(graphic->Create(window, 1024, 768, 0, 1, false), 1); }
    int BackWidth() { return static_cast<int>(graphic->GetPresentParameters()->BackBufferWidth); }
    int BackHeight() { return static_cast<int>(graphic->GetPresentParameters()->BackBufferHeight); }

    // Paints the back buffer through a lock: gradients, flat blocks and noise.
    void Paint(bool noise = false) {
        IDirect3DSurface9* back = graphic->GetBackBufferSurface();
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(back->LockRect(&locked, nullptr, 0), D3D_OK);
        const bool is32 = graphic->GetPresentParameters()->BackBufferFormat == D3DFMT_X8R8G8B8;
        // A fixed seed makes the noise the same on every run.
        uint32_t seed = 12345;
        for (int y = 0; y < BackHeight(); ++y) {
            uint8_t* row = static_cast<uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch;
            for (int x = 0; x < BackWidth(); ++x) {
                uint32_t c;
                if (noise) {
                    // A linear congruential step; shifting right by 8 leaves 24 bits of colour
                    // with the top byte zero.
                    seed = seed * 1103515245u + 12345u;
                    c = seed >> 8;
                } else if ((x / 64 + y / 64) % 3 == 0) {
                    c = 0x00C04020u + static_cast<uint32_t>((x / 64) % 4) * 0x101010u;  // flat blocks
                } else {
                    // Red rises with x, green with y and blue with x + y, each from 0 up to at
                    // most 254.
                    c = (static_cast<uint32_t>(x * 255 / BackWidth()) << 16) |
                        (static_cast<uint32_t>(y * 255 / BackHeight()) << 8) |
                        static_cast<uint32_t>((x + y) * 255 / (BackWidth() + BackHeight()));
                }
                if (is32) {
                    reinterpret_cast<uint32_t*>(row)[x] = c;
                } else {
                    // Keeps the top 5 red, 6 green and 5 blue bits; 0xFFFFFF becomes 0xF800 |
                    // 0x07E0 | 0x1F = 0xFFFF.
                    reinterpret_cast<uint16_t*>(row)[x] =
                        static_cast<uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x1F));
                }
            }
        }
        back->UnlockRect();
    }

    // Psnr indexes the result as rows of BackWidth() words.
    std::vector<uint32_t> Frame() { return d3d9::ReadSurface(graphic->GetBackBufferSurface()); }

    // Makes a request synchronous: it waits for the writer before reading the outcome of this
    // request.
    eScreenshotOutcome Save(const std::string& name, const RECT* region = nullptr) {
        graphic->SaveScreenshot(name.c_str(), region);
        graphic->WaitScreenshot();
        return graphic->GetLastScreenshotOutcome();
    }

    // Counts every entry in the folder, including links and FIFOs, without entering subfolders.
    size_t FilesIn(const std::string& folder) {
        size_t n = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
        return n;
    }

    TempDir temp;
    FakeHost host;
    HWND window = nullptr;
    std::unique_ptr<CGraphicD3D> graphic;
};

TEST(ScreenshotWriterTest, StampAndRowConversion) {
    // The build number is zero-padded to four digits, a null version becomes empty, and a
    // 400-character version is cut so the whole stamp is 255 characters.
    EXPECT_EQ(FormatScreenshotStamp("1.2.3", 7), "V1.2.3 - Build0007");
    EXPECT_EQ(FormatScreenshotStamp(nullptr, 12345), "V - Build12345");
    EXPECT_EQ(FormatScreenshotStamp(std::string(400, 'x').c_str(), 1).size(), 255u);
    // 32-bit rows are stored as blue, green, red, unused; the converter reverses the first three
    // bytes and drops the fourth, so 10 20 30 99 becomes 30 20 10.
    const uint8_t x8[8] = {0x10, 0x20, 0x30, 0x99, 0xFF, 0x00, 0x80, 0x00};
    uint8_t rgb[6];
    ConvertScreenshotRow(x8, true, 2, rgb);
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 6), (std::vector<uint8_t>{0x30, 0x20, 0x10, 0x80, 0x00, 0xFF}));
    const uint8_t r565[4] = {0xFF, 0xFF, 0x1F, 0xF8};  // white; pure red and blue
    // Each 16-bit pixel is read little-endian. Channels are shifted up with zero low bits, so 31
    // in five bits becomes 248 and 63 in six bits becomes 252.
    ConvertScreenshotRow(r565, false, 2, rgb);
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 6), (std::vector<uint8_t>{248, 252, 248, 248, 0, 248}));
}

TEST_F(ScreenshotTest, RegionBecomesABaselineJpegCloseToTheFrame) {
    Create();
    Paint();
    const std::vector<uint32_t> frame = Frame();
    struct Case {
        bool hasRegion;
        RECT region;
        int width, height, left, top;
    } cases[] = {
        {true, {100, 50, 433, 261}, 333, 211, 100, 50},
        {false, {}, 1024, 768, 0, 0},
        {true, {-20, -10, 50, 40}, 50, 40, 0, 0},  // clipped to the back buffer
    };
    // The right and bottom edges are exclusive: 433 - 100 = 333 and 261 - 50 = 211. The third
    // region is clipped from (-20, -10) to (0, 0), which leaves 50 x 40.
    for (const Case& c : cases) {
        // Every case reuses one name, so each save replaces the previous file.
        const std::string name = temp / "shot.jpg";
        ASSERT_EQ(Save(name, c.hasRegion ? &c.region : nullptr), eScreenshotOutcome::Written);
        const sDecoded_t image = Decode(name);
        ASSERT_TRUE(image.ok);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.components, 3);
        EXPECT_TRUE(image.sof0);
        EXPECT_FALSE(image.progressive);
        // Luma at 2 x 2 and chroma at 1 x 1 is 4:2:0 subsampling.
        EXPECT_EQ(image.sampling[0][0], 2);
        EXPECT_EQ(image.sampling[0][1], 2);
        for (int comp : {1, 2}) {
            EXPECT_EQ(image.sampling[comp][0], 1);
            EXPECT_EQ(image.sampling[comp][1], 1);
        }
        EXPECT_EQ(image.quant[0], ExpectedQuant(0));
        EXPECT_EQ(image.quant[1], ExpectedQuant(1));
        EXPECT_GE(Psnr(image, frame, BackWidth(), c.left, c.top), 35.0);
    }
    // The count adds up over the fixture's lifetime, one for each case.
    EXPECT_EQ(graphic->GetScreenshotOutcomeCount(eScreenshotOutcome::Written), 3);
    EXPECT_EQ(FilesIn(temp.path()), 1u);  // no temporary file is left
}

TEST_F(ScreenshotTest, R5G6B5WhiteComesBackAs248_252_248) {
    SetDesktop(1280, 1024, platform::DesktopFormat::R5G6B5);
    Create();
    ASSERT_EQ(graphic->GetPresentParameters()->BackBufferFormat, D3DFMT_R5G6B5);
    IDirect3DSurface9* back = graphic->GetBackBufferSurface();
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(back->LockRect(&locked, nullptr, 0), D3D_OK);
    // Setting every byte to 0xFF makes each pixel 0xFFFF; only the pixel bytes of a row are set,
    // not the pitch padding.
    for (int y = 0; y < BackHeight(); ++y)
        std::memset(static_cast<uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch, 0xFF,
                    static_cast<size_t>(BackWidth()) * 2);
    back->UnlockRect();
    // A 64 x 48 region; the sampled points cover its corners and middle.
    const RECT region{10, 10, 74, 58};
    ASSERT_EQ(Save(temp / "white.jpg", &region), eScreenshotOutcome::Written);
    const sDecoded_t image = Decode(temp / "white.jpg");
    ASSERT_TRUE(image.ok);
    ASSERT_EQ(image.width, 64);
    for (int y : {0, 20, 47}) {
        for (int x : {0, 31, 63}) {
            const uint32_t p = image.Pixel(x, y);
            // The tolerance of 2 allows for JPEG rounding around the 248 / 252 / 248 expansion
            // shown in StampAndRowConversion.
            EXPECT_NEAR((p >> 16) & 0xFF, 248, 2);
            EXPECT_NEAR((p >> 8) & 0xFF, 252, 2);
            EXPECT_NEAR(p & 0xFF, 248, 2);
        }
    }
}

TEST_F(ScreenshotTest, BackBufferWiderThan1920IsSavedWhole) {
    SetDesktop(2560, 1440, platform::DesktopFormat::X8R8G8B8);
    Create();
    ASSERT_EQ(BackWidth(), 2560);
    ASSERT_GT(BackHeight(), 1080);
    Paint();
    // The oversized region clips to the back buffer, so the whole 2560-pixel width is expected
    // with no scaling down.
    const RECT region{0, 0, 4000, 4000};
    ASSERT_EQ(Save(temp / "wide.jpg", &region), eScreenshotOutcome::Written);
    const sDecoded_t image = Decode(temp / "wide.jpg");
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, BackWidth());
    EXPECT_EQ(image.height, BackHeight());
    EXPECT_GE(Psnr(image, Frame(), BackWidth(), 0, 0), 35.0);
}

TEST_F(ScreenshotTest, ARequestWhileTheWriterIsBusyIsDropped) {
    Create();
    Paint();
    sGate_t gate;
    CScreenshotWriter::SetWriterGate([&] { gate.Enter(); });
    graphic->SaveScreenshot((temp / "first.jpg").c_str(), nullptr);
    gate.WaitEntered();
    // The writer is held inside the gate, so this request finds it busy; its outcome is set before
    // any wait.
    graphic->SaveScreenshot((temp / "second.jpg").c_str(), nullptr);
    EXPECT_EQ(graphic->GetLastScreenshotOutcome(), eScreenshotOutcome::Dropped);
    gate.Open();
    graphic->WaitScreenshot();
    EXPECT_EQ(graphic->GetLastScreenshotOutcome(), eScreenshotOutcome::Written);
    EXPECT_TRUE(Decode(temp / "first.jpg").ok);
    // A dropped request creates no file at all.
    EXPECT_FALSE(fs::exists(temp / "second.jpg"));
    EXPECT_EQ(graphic->GetScreenshotOutcomeCount(eScreenshotOutcome::Dropped), 1);
}

TEST_F(ScreenshotTest, BadNamesAndEmptyRegionsAreRefused) {
    Create();
    // A name of exactly 255 bytes is taken; one byte more is refused, not cut.
    const std::string folder = temp.path() + "/";
    // folder + padding + ".jpg" comes to exactly 255 bytes; tooLong has one padding byte more.
    const std::string longest = folder + std::string(255 - folder.size() - 4, 'n') + ".jpg";
    ASSERT_EQ(longest.size(), 255u);
    EXPECT_EQ(Save(longest), eScreenshotOutcome::Written);
    const std::string tooLong = folder + std::string(256 - folder.size() - 4, 'n') + ".jpg";
    // inverted has right < left, outside lies wholly beyond the 1024 x 768 buffer, and empty has
    // zero width.
    const RECT inverted{300, 300, 100, 100}, outside{2000, 2000, 2100, 2100}, empty{5, 5, 5, 40};
    struct Case {
        const char* name;
        const RECT* region;
    } cases[] = {
        {nullptr, nullptr}, {"", nullptr}, {tooLong.c_str(), nullptr},
        {longest.c_str(), &inverted}, {longest.c_str(), &outside}, {longest.c_str(), &empty},
    };
    // The accepted file is removed first, so the final count of zero shows that no refused request
    // created anything.
    fs::remove(longest);
    for (const Case& c : cases) {
        graphic->SaveScreenshot(c.name, c.region);
        graphic->WaitScreenshot();
        EXPECT_EQ(graphic->GetLastScreenshotOutcome(), eScreenshotOutcome::Refused);
    }
    EXPECT_EQ(graphic->GetScreenshotOutcomeCount(eScreenshotOutcome::Refused), 6);
    EXPECT_EQ(FilesIn(temp.path()), 0u);
}

TEST_F(ScreenshotTest, FailuresLeaveNoBrokenFileAndKeepTheOldOne) {
    Create();
    // Noise compresses poorly, so the file needs more than one write and case two can fail its
    // second write.
    Paint(true);  // noise: the file needs several output chunks
    std::vector<std::string> debug;
    std::mutex debugMutex;
    platform::SetDebugOutputHook([&](const std::string& text) {
        std::lock_guard<std::mutex> lock(debugMutex);
        debug.push_back(text);
    });
    temp.Write("old.jpg", "old picture");
    // A full disk is a file size limit here: writes past it fail (EFBIG).
    struct Case {
        int failWrite;
        rlim_t fileSizeLimit;  // 0: none
        d3d9::Operation operation;
        bool failOperation;
        std::string name;
        eScreenshotOutcome expected;
    } cases[] = {
        {1, 0, d3d9::Operation::Clear, false, "old.jpg", eScreenshotOutcome::WriteFailed},
        {2, 0, d3d9::Operation::Clear, false, "old.jpg", eScreenshotOutcome::WriteFailed},
        {0, 0, d3d9::Operation::GetRenderTargetData, true, "old.jpg", eScreenshotOutcome::CopyFailed},
        {0, 0, d3d9::Operation::LockSurface, true, "old.jpg", eScreenshotOutcome::LockFailed},
        {0, 0, d3d9::Operation::Clear, false, "missing/folder/new.jpg", eScreenshotOutcome::WriteFailed},
        {0, 100000, d3d9::Operation::Clear, false, "old.jpg", eScreenshotOutcome::WriteFailed},
    };
    for (const Case& c : cases) {
        CScreenshotWriter::FailNthWrite(c.failWrite);
        if (c.failOperation) d3d9::FailOperation(c.operation);
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
        const rlimit unlimited = limit;
        // By default, going past RLIMIT_FSIZE raises SIGXFSZ and ends the process; ignoring it
        // makes the write fail with EFBIG instead. The old handler is restored afterwards.
        void (*signalBefore)(int) = std::signal(SIGXFSZ, SIG_IGN);
        // A limit of 0 means the current limit is kept.
        if (c.fileSizeLimit) limit.rlim_cur = c.fileSizeLimit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        EXPECT_EQ(Save(temp / c.name), c.expected) << c.name << " " << c.failWrite << " " << c.fileSizeLimit;
        // The limit saved before the change is restored so later cases and tests can write freely.
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0);
        std::signal(SIGXFSZ, signalBefore);
        d3d9::ClearFailures();
        // After each failure the old file keeps its bytes and nothing else is left in the folder.
        EXPECT_EQ(temp.Read("old.jpg"), "old picture");
        EXPECT_EQ(FilesIn(temp.path()), 1u);
    }
    CScreenshotWriter::FailNthWrite(0);
    {
        std::lock_guard<std::mutex> lock(debugMutex);
        // One debug message per case, six in all.
        ASSERT_EQ(debug.size(), 6u);
        EXPECT_NE(debug[0].find("write failed"), std::string::npos);
        EXPECT_NE(debug[2].find("copy failed"), std::string::npos);
        EXPECT_NE(debug[3].find("lock failed"), std::string::npos);
        EXPECT_NE(debug[5].find("write failed"), std::string::npos);
    }
    // The writer is still alive and replaces the old file when it can.
    EXPECT_EQ(Save(temp / "old.jpg"), eScreenshotOutcome::Written);
    EXPECT_TRUE(Decode(temp / "old.jpg").ok);
    // Cases one, two, five and six end as WriteFailed.
    EXPECT_EQ(graphic->GetScreenshotOutcomeCount(eScreenshotOutcome::WriteFailed), 4);
}

// Entries at the name the writer once wrote through (the target's name plus
// ".tmp") or at the target itself are never written through: a symbolic link
// is not followed out of the folder, a FIFO is not opened (which would block
// the writer and every wait for it).
TEST_F(ScreenshotTest, LinksAndFifosBesideTheTargetAreLeftAlone) {
    Create();
    Paint();
    const std::string folder = temp / "shots";
    const std::string outside = temp / "outside.txt";
    ASSERT_TRUE(fs::create_directory(folder));
    temp.Write("outside.txt", "not a picture");
    enum Kind { Link, Fifo };
    struct Case {
        Kind kind;
        std::string entry, target;
    } const cases[] = {
        {Link, "a.jpg.tmp", "a.jpg"},
        {Fifo, "b.jpg.tmp", "b.jpg"},
        {Link, "c.jpg", "c.jpg"},  // replaced itself, never written through
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::string entry = folder + "/" + c.entry, target = folder + "/" + c.target;
        // The link points at outside.txt, whose contents must survive unchanged.
        if (c.kind == Link) fs::create_symlink(outside, entry);
        if (c.kind == Fifo) {
            ASSERT_EQ(mkfifo(entry.c_str(), 0644), 0);
        }
        ASSERT_EQ(Save(target), eScreenshotOutcome::Written);
        EXPECT_TRUE(Decode(target).ok);
        // symlink_status does not follow links, so this proves the target is now a regular file
        // and no longer a link.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
        EXPECT_TRUE(temp.Read("outside.txt") == "not a picture");  // a JPEG would print at length
        // An entry beside the target is left exactly as created; for c.jpg the entry is the target
        // itself and has been replaced.
        if (entry != target) {
            EXPECT_EQ(fs::symlink_status(entry).type(), c.kind == Link ? fs::file_type::symlink : fs::file_type::fifo);
        }
    }
    // a.jpg, b.jpg and c.jpg, the link a.jpg.tmp and the FIFO b.jpg.tmp.
    EXPECT_EQ(FilesIn(folder), 5u);  // three pictures, the link and the FIFO
}

// Releasing or resetting the device while the writer reads the locked
// surface first waits for the writer.
TEST_F(ScreenshotTest, DeviceChangesWaitForTheWriter) {
    enum Action { Release, ChangeSize, Recreate, Reset, Destroy };
    for (Action action : {Release, ChangeSize, Recreate, Reset, Destroy}) {
        SCOPED_TRACE(action);
        // After Destroy the pointer is null, so a fresh graphic is made for the next action; the
        // first pass uses the fixture's.
        if (!graphic) graphic = std::make_unique<CGraphicD3D>();
        Create();
        Paint();
        const std::vector<uint32_t> frame = Frame();
        // The gate opens when the rendering thread waits for the writer, or
        // (without that wait) once the action is over.
        std::mutex mutex;
        std::condition_variable changed;
        bool waited = false, done = false;
        // Runs when the rendering thread starts waiting for the writer; it records that and wakes
        // the gate.
        CScreenshotWriter::SetWaitHook([&] {
            std::lock_guard<std::mutex> lock(mutex);
            waited = true;
            changed.notify_all();
        });
        // Holds the writer until the rendering thread waits for it, so the action begins while the
        // request is still in flight. The done flag lets the writer finish if the action never
        // waits, so the test fails at EXPECT_TRUE(waited) instead of hanging.
        CScreenshotWriter::SetWriterGate([&] {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return waited || done; });
        });
        const std::string name = temp / "during.jpg";
        graphic->SaveScreenshot(name.c_str(), nullptr);
        switch (action) {
        case Release: graphic->ReleaseDevice(false); break;
        case ChangeSize: graphic->ChangeSize(800, 600); break;
        case Recreate: graphic->RecreateDevice(); break;
        case Reset:
            // Reporting DEVICENOTRESET makes CheckDevice take its reset path.
            d3d9::SetCooperativeLevel(graphic->GetDevice(), D3DERR_DEVICENOTRESET);
            EXPECT_EQ(graphic->CheckDevice(), 1);
            break;
        case Destroy: graphic.reset(); break;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            changed.notify_all();
        }
        // With Destroy, the destruction itself must already have waited for the writer.
        if (graphic) graphic->WaitScreenshot();
        // The hooks are cleared before the locals they capture go out of scope at the end of the
        // pass.
        CScreenshotWriter::SetWaitHook(nullptr);
        CScreenshotWriter::SetWriterGate(nullptr);
        EXPECT_TRUE(waited);
        const sDecoded_t image = Decode(name);
        ASSERT_TRUE(image.ok);
        // The picture is compared with the frame captured before the action, so it must show the
        // buffer as it was before the device changed.
        EXPECT_GE(Psnr(image, frame, 1280, 0, 0), 35.0);
        fs::remove(name);
        // The device is released so the next pass's Create starts from a new device.
        if (graphic) graphic->ReleaseDevice(false);
    }
}

}  // namespace

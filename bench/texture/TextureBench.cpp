// bench-texture: the texture code against baselines doing the same work.
//
//   (a) load: a 256 x 256 picture read from a .tex file in memory into a
//       texture object (32-bit, 4:4:4:4, DXT3; zlib and not), then every
//       block inflated where compressed and converted into one 256 x 256
//       32-bit picture, the output libpng gives: against libpng decoding a
//       PNG of the same pixels (the .tex's pixels as they decode, so the
//       lossy formats compare with the pixels they hold) into a picture of
//       the same size. The two files differ in size: the printed line gives
//       both (a zlib .tex inflates its blocks' raw pixels; PNG filters rows
//       before deflating them). Reading the .tex alone ("parse") copies the
//       stored bytes and decodes nothing, so it is shown without a ratio.
//   (b) upload: one block made ready for its device texture (inflated when
//       compressed, converted into an A4R4G4B4 surface of the class size)
//       per block size, against a plain copy of the same output bytes.
//       The same through the software device (lock the staging texture,
//       write, unlock, UpdateTexture) against a copy in the same steps.
//   (c) DXT3 encode of a 128 x 128 32-bit block through ConvertPixels,
//       against libsquish compressing the same pixels alone.
//   (d) request-to-ready latency of an idle loader thread: from
//       GetTextureAsync to the texture being collected, against the same
//       load done on the calling thread (GetTextureNow); median printed.
#include <benchmark/benchmark.h>
#include <png.h>
#include <squish.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/common/CpuFeatures.h"
#include "bench/common/Ratio.h"
#include "platform/d3d9/D3D9.h"
#include "stream/MemoryStream.h"
#include "testing/SoftwareDevice.h"
#include "texture/PixelConvert.h"
#include "texture/TexBlock.h"
#include "texture/TexDecoder.h"
#include "texture/TexManager.h"
#include "texture/TextureD3D.h"
#include "tools/textool/TexWriter.h"

namespace {

// A picture with smooth regions, edges and some noise, like game art.
sPicture_t MakeArt(int width, int height) {
    sPicture_t p;
    p.width = width;
    p.height = height;
    p.rgba.resize(size_t(width) * height * 4);
    uint32_t seed = 7;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28);
            uint8_t* d = &p.rgba[(size_t(y) * width + x) * 4];
            const double r = std::hypot(x - width / 2.0, y - height / 2.0);
            d[0] = uint8_t(std::clamp(int(128 + 100 * std::sin(x / 17.0)) + noise, 0, 255));
            d[1] = uint8_t(std::clamp(int(y * 255 / height) + noise, 0, 255));
            d[2] = uint8_t((x * y / 64) & 0xFF);
            d[3] = r < width * 0.45 ? 255 : r < width * 0.5 ? uint8_t(255 * (width * 0.5 - r) / (width * 0.05)) : 0;
        }
    return p;
}

std::vector<uint8_t> PngBytes(const sPicture_t& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(p.width);
    image.height = uint32_t(p.height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, p.rgba.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, p.rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
}

const sPicture_t& Art() {
    static const sPicture_t art = MakeArt(256, 256);
    return art;
}

std::vector<uint8_t> TexBytes(int format, bool zlib, int block = 128) {
    sTexEncodeOptions_t options;
    options.format = format;
    options.zlib = zlib;
    options.blockWidth = options.blockHeight = block;
    return EncodeTex({Art()}, options, nullptr);
}

void Release(CTextureD3D* texture) {
    texture->ReleaseBlocks();
    delete texture;
}

// ---- (a) load ----------------------------------------------------------------------

void BM_LoadTex(benchmark::State& state, int format, bool zlib) {
    const std::vector<uint8_t> bytes = TexBytes(format, zlib);
    for (auto _ : state) {
        CMemoryStream stream(bytes.data(), unsigned(bytes.size()), false);
        CTextureD3D* texture = DecodeTex(stream);
        benchmark::DoNotOptimize(texture->GetFrame(0)->blocks);
        Release(texture);
    }
    state.counters["file_bytes"] = double(bytes.size());
}

// The picture a .tex file decodes to, as R G B A: the PNG baseline's pixels.
sPicture_t DecodedArt(int format, bool zlib) {
    const std::vector<uint8_t> bytes = TexBytes(format, zlib);
    CMemoryStream stream(bytes.data(), unsigned(bytes.size()), false);
    CTextureD3D* texture = DecodeTex(stream);
    const sTexFrame_t* frame = texture->GetFrame(0);
    sPicture_t picture;
    picture.width = Art().width;
    picture.height = Art().height;
    picture.rgba.resize(size_t(picture.width) * picture.height * 4);
    std::vector<uint8_t> scratch(kInflateScratchSize), bgra;
    for (int i = 0, x = 0, y = 0; i < frame->columns * frame->rows; ++i) {
        const CTexBlock& block = frame->blocks[i];
        bgra.resize(size_t(block.width) * block.height * 4);
        ConvertPixels(kPixelArgb32, bgra.data(), block.width * 4, block.height, block.pixelFormat,
                      BlockPixels(block, scratch.data()), block.width, block.height);
        for (int r = 0; r < block.height; ++r)
            for (int c = 0; c < block.width; ++c) {
                const uint8_t* from = &bgra[(size_t(r) * block.width + c) * 4];
                uint8_t* to = &picture.rgba[(size_t(y + r) * picture.width + x + c) * 4];
                to[0] = from[2], to[1] = from[1], to[2] = from[0], to[3] = from[3];
            }
        x += block.width;
        if ((i + 1) % frame->columns == 0) x = 0, y += block.height;
    }
    Release(texture);
    return picture;
}

void BM_LoadPng(benchmark::State& state, int format, bool zlib) {
    const std::vector<uint8_t> bytes = PngBytes(DecodedArt(format, zlib));
    std::vector<uint8_t> pixels(size_t(Art().width) * Art().height * 4);
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
        image.format = PNG_FORMAT_BGRA;
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["file_bytes"] = double(bytes.size());
}

// The same load followed by what the first draw adds: every block inflated
// where compressed and converted to 32-bit pixels, the blocks one after
// another in one buffer of the whole picture (the pixel count libpng
// writes; a block's rows stay together, as its device texture takes them).
void BM_LoadTexDrawn(benchmark::State& state, int format, bool zlib) {
    const std::vector<uint8_t> bytes = TexBytes(format, zlib);
    std::vector<uint8_t> scratch(kInflateScratchSize);
    std::vector<uint8_t> pixels(size_t(Art().width) * Art().height * 4);
    for (auto _ : state) {
        CMemoryStream stream(bytes.data(), unsigned(bytes.size()), false);
        CTextureD3D* texture = DecodeTex(stream);
        const sTexFrame_t* frame = texture->GetFrame(0);
        size_t at = 0;
        for (int i = 0; i < frame->columns * frame->rows; ++i) {
            const CTexBlock& block = frame->blocks[i];
            const size_t size = size_t(block.width) * block.height * 4;
            if (at + size > pixels.size()) return state.SkipWithError("blocks larger than the picture");
            ConvertPixels(kPixelArgb32, &pixels[at], block.width * 4, block.height, block.pixelFormat,
                          BlockPixels(block, scratch.data()), block.width, block.height);
            at += size;
        }
        benchmark::DoNotOptimize(pixels.data());
        Release(texture);
    }
    state.counters["file_bytes"] = double(bytes.size());
}

BENCHMARK_CAPTURE(BM_LoadTexDrawn, argb32, 0, false);
BENCHMARK_CAPTURE(BM_LoadTexDrawn, argb32_zlib, 0, true);
BENCHMARK_CAPTURE(BM_LoadTexDrawn, argb4444, 1, false);
BENCHMARK_CAPTURE(BM_LoadTexDrawn, argb4444_zlib, 1, true);
BENCHMARK_CAPTURE(BM_LoadTexDrawn, dxt3, 5, false);
BENCHMARK_CAPTURE(BM_LoadTexDrawn, dxt3_zlib, 5, true);
BENCHMARK_CAPTURE(BM_LoadTex, argb32, 0, false);
BENCHMARK_CAPTURE(BM_LoadTex, argb32_zlib, 0, true);
BENCHMARK_CAPTURE(BM_LoadTex, argb4444, 1, false);
BENCHMARK_CAPTURE(BM_LoadTex, argb4444_zlib, 1, true);
BENCHMARK_CAPTURE(BM_LoadTex, dxt3, 5, false);
BENCHMARK_CAPTURE(BM_LoadTex, dxt3_zlib, 5, true);
BENCHMARK_CAPTURE(BM_LoadPng, argb32, 0, false);
BENCHMARK_CAPTURE(BM_LoadPng, argb4444, 1, false);
BENCHMARK_CAPTURE(BM_LoadPng, dxt3, 5, false);

// ---- (b) upload ----------------------------------------------------------------------

struct sUploadFixture_t {
    CTextureD3D* texture;
    std::vector<uint8_t> surface;
};

void BM_UploadBlock(benchmark::State& state, bool zlib) {
    const int side = int(state.range(0));
    const std::vector<uint8_t> bytes = TexBytes(1, zlib, side);
    CMemoryStream stream(bytes.data(), unsigned(bytes.size()), false);
    CTextureD3D* texture = DecodeTex(stream);
    const CTexBlock& block = texture->GetFrame(0)->blocks[0];
    std::vector<uint8_t> surface(size_t(side) * side * 2);
    for (auto _ : state) {
        const uint8_t* pixels = BlockPixels(block, InflateScratch());
        ConvertPixels(kPixelArgb4444, surface.data(), side * 2, side, block.pixelFormat, pixels, block.width,
                      block.height);
        benchmark::DoNotOptimize(surface.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * side * side * 2);
    Release(texture);
}

void BM_CopyBlock(benchmark::State& state) {
    const int side = int(state.range(0));
    std::vector<uint8_t> source(size_t(side) * side * 2, 0x5A), surface(source.size());
    for (auto _ : state) {
        std::memcpy(surface.data(), source.data(), source.size());
        benchmark::DoNotOptimize(surface.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * side * side * 2);
}

BENCHMARK_CAPTURE(BM_UploadBlock, raw, false)->Arg(32)->Arg(64)->Arg(128)->Arg(256);
BENCHMARK_CAPTURE(BM_UploadBlock, zlib, true)->Arg(32)->Arg(64)->Arg(128)->Arg(256);
BENCHMARK(BM_CopyBlock)->Arg(32)->Arg(64)->Arg(128)->Arg(256);

// The same upload through the software device the way a block takes it:
// lock the class's staging texture, write, unlock, UpdateTexture into the
// device texture; the baseline copies the output bytes in the same steps.
struct sDevice_t {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    sDevice_t() {
        testsupport::UseFixedAdapter();
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        device = testsupport::CreateDevice(d3d, 64, 64, D3DFMT_X8R8G8B8);
    }
    ~sDevice_t() {
        if (device) device->Release();
        if (d3d) d3d->Release();
    }
};

void BM_DeviceUpload(benchmark::State& state, bool plainCopy) {
    static sDevice_t dev;
    const int side = int(state.range(0));
    const std::vector<uint8_t> bytes = TexBytes(1, false, side);
    CMemoryStream stream(bytes.data(), unsigned(bytes.size()), false);
    CTextureD3D* texture = DecodeTex(stream);
    const CTexBlock& block = texture->GetFrame(0)->blocks[0];
    IDirect3DTexture9 *staging = nullptr, *target = nullptr;
    dev.device->CreateTexture(side, side, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_SYSTEMMEM, &staging, nullptr);
    dev.device->CreateTexture(side, side, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_DEFAULT, &target, nullptr);
    for (auto _ : state) {
        D3DLOCKED_RECT locked{};
        staging->LockRect(0, &locked, nullptr, 0);
        if (plainCopy) {
            std::memcpy(locked.pBits, block.data, size_t(side) * side * 2);
        } else {
            ConvertPixels(kPixelArgb4444, static_cast<uint8_t*>(locked.pBits), locked.Pitch, side, block.pixelFormat,
                          BlockPixels(block, InflateScratch()), block.width, block.height);
        }
        staging->UnlockRect(0);
        dev.device->UpdateTexture(staging, target);
    }
    staging->Release();
    target->Release();
    Release(texture);
}

BENCHMARK_CAPTURE(BM_DeviceUpload, convert, false)->Arg(32)->Arg(64)->Arg(128)->Arg(256);
BENCHMARK_CAPTURE(BM_DeviceUpload, copy, true)->Arg(32)->Arg(64)->Arg(128)->Arg(256);

// ---- (c) DXT3 encode -------------------------------------------------------------------

std::vector<uint8_t> Bgra128() {
    std::vector<uint8_t> out(128 * 128 * 4);
    const sPicture_t& art = Art();
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const uint8_t* s = &art.rgba[(size_t(y) * art.width + x) * 4];
            uint8_t* d = &out[(size_t(y) * 128 + x) * 4];
            d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
        }
    return out;
}

void BM_EncodeDxt3(benchmark::State& state) {
    const std::vector<uint8_t> bgra = Bgra128();
    std::vector<uint8_t> blocks(32 * 16 * 32);
    for (auto _ : state) {
        ConvertPixels(kPixelDxt3, blocks.data(), 32 * 16, 128, kPixelArgb32, bgra.data(), 128, 128);
        benchmark::DoNotOptimize(blocks.data());
    }
}

void BM_SquishDxt3(benchmark::State& state) {
    std::vector<uint8_t> rgba(Art().rgba.begin(), Art().rgba.begin() + 128 * 128 * 4);
    for (int y = 0; y < 128; ++y)  // the same 128 x 128 pixels, R G B A
        std::memcpy(&rgba[size_t(y) * 128 * 4], &Art().rgba[size_t(y) * 256 * 4], 128 * 4);
    std::vector<uint8_t> blocks(32 * 16 * 32);
    for (auto _ : state) {
        squish::CompressImage(rgba.data(), 128, 128, blocks.data(), squish::kDxt3);
        benchmark::DoNotOptimize(blocks.data());
    }
}

BENCHMARK(BM_EncodeDxt3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquishDxt3)->Unit(benchmark::kMillisecond);

// ---- (d) loader latency ------------------------------------------------------------------

std::vector<double> g_asyncMicros, g_nowMicros;

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_RequestToReady(benchmark::State& state, bool async) {
    const std::vector<uint8_t> bytes = TexBytes(1, false, 64);
    CTexManager manager(nullptr);
    manager.SetOpener([&](const char*, bool, int, int) -> DataStreamInterface* {
        return new CMemoryStream(bytes.data(), unsigned(bytes.size()), false);
    });
    std::vector<double>& samples = async ? g_asyncMicros : g_nowMicros;
    const int32_t id = CTexManager::MakeId(16, 1);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CTextureInterface* texture = nullptr;
        if (async) {
            manager.GetTextureAsync(id, 5, nullptr);
            manager.WaitUntilIdle(10000);
            texture = manager.GetTextureAsync(id, 5, nullptr);
        } else {
            texture = manager.GetTextureNow(id, 5, nullptr);
        }
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(texture);
        samples.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        state.PauseTiming();
        manager.ClearCache();
        state.ResumeTiming();
    }
}

BENCHMARK_CAPTURE(BM_RequestToReady, loader_thread, true)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RequestToReady, calling_thread, false)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::PrintCpuFeatures("bench-texture");
    bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    std::printf("\nRatios (same run; CPU time per iteration, engine / baseline, lower is better):\n");
    struct sVariant_t {
        const char* name;
        const char* png;
        int format;
        bool zlib;
    };
    const sVariant_t variants[] = {{"argb32", "argb32", 0, false},     {"argb32_zlib", "argb32", 0, true},
                                   {"argb4444", "argb4444", 1, false}, {"argb4444_zlib", "argb4444", 1, true},
                                   {"dxt3", "dxt3", 5, false},         {"dxt3_zlib", "dxt3", 5, true}};
    for (const sVariant_t& v : variants) {
        const std::string drawn = std::string("load+decode ") + v.name + " vs libpng";
        bench::PrintRatio(t, drawn.c_str(), std::string("BM_LoadTexDrawn/") + v.name, std::string("BM_LoadPng/") + v.png,
                          "<= 0.33");
        const size_t tex = TexBytes(v.format, v.zlib).size(), png = PngBytes(DecodedArt(v.format, false)).size();
        std::printf("%-44s (.tex %zu bytes%s vs PNG %zu bytes; both give the same 256 x 256 pixels)\n", "", tex,
                    v.zlib ? " of zlib" : " stored", png);
        const auto parse = t.find(std::string("BM_LoadTex/") + v.name);
        if (parse != t.end())
            std::printf("%-44s parse alone (copies stored bytes, decodes nothing): %.1f us\n", "", parse->second / 1e3);
    }
    for (int side : {32, 64, 128, 256}) {
        char raw[64], zlib[64], label[64], zlabel[64], copy[64];
        std::snprintf(raw, sizeof raw, "BM_UploadBlock/raw/%d", side);
        std::snprintf(zlib, sizeof zlib, "BM_UploadBlock/zlib/%d", side);
        std::snprintf(copy, sizeof copy, "BM_CopyBlock/%d", side);
        std::snprintf(label, sizeof label, "upload raw %d vs copy", side);
        std::snprintf(zlabel, sizeof zlabel, "upload zlib %d vs copy", side);
        bench::PrintRatio(t, label, raw, copy, "<= 2");
        char device[64], deviceCopy[64], deviceLabel[64];
        std::snprintf(device, sizeof device, "BM_DeviceUpload/convert/%d", side);
        std::snprintf(deviceCopy, sizeof deviceCopy, "BM_DeviceUpload/copy/%d", side);
        std::snprintf(deviceLabel, sizeof deviceLabel, "upload %d via device vs copy via device", side);
        bench::PrintRatio(t, deviceLabel, device, deviceCopy, "<= 2");
        bench::PrintRatio(t, zlabel, zlib, copy, "none (inflate)");
    }
    bench::PrintRatio(t, "DXT3 encode 128x128 vs libsquish alone", "BM_EncodeDxt3", "BM_SquishDxt3", "~1");
    std::printf("request-to-ready median: loader thread %.1f us, calling thread %.1f us (target: loader < 1000 us)\n",
                Median(g_asyncMicros), Median(g_nowMicros));
    return 0;
}

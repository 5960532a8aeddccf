/*
 * Builds the soak run's image files. ImageBytes renders a repeatable 128 x 128 picture per index
 * and encodes it as .tex, and ImageName places it in a folder per hundred indices. MakeSoakImages
 * writes Texture4.qar with the packed range and its key catalogue. It then writes a catalogue
 * naming the downloadable range and removes that range's package, so those images start absent.
 */
#include "SoakImages.h"

#include <cstdio>
#include <filesystem>

#include "package/Qar.h"
#include "testing/AudioFixtures.h"
#include "testing/ClientFolder.h"
#include "tools/textool/TexWriter.h"

namespace soak {

namespace fs = std::filesystem;

std::string ImageName(int index) {
    char name[32];
    // Index 3042 gives "items\030\03042.tex".
    std::snprintf(name, sizeof name, "items\\%03d\\%05d.tex", index / 100, index);
    return name;
}

std::vector<uint8_t> ImageBytes(int index) {
    // A diagonal gradient whose colours and stripe width follow the index,
    // so that no two images are alike.
    constexpr int kSide = 128;
    sPicture_t picture;
    picture.width = picture.height = kSide;
    picture.rgba.resize(size_t(kSide) * kSide * 4);
    // The stripe width ranges from 4 to 16 pixels. For index 3000, 3000 % 13 is 10, so the stripes
    // are 14 pixels wide.
    const int stripe = 4 + index % 13;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = &picture.rgba[(size_t(y) * kSide + x) * 4];
            // The uint8_t casts wrap, so each channel cycles modulo 256 across the row or column.
            p[0] = uint8_t(index * 37 + x);
            p[1] = uint8_t(index * 11 + y);
            p[2] = uint8_t(((x + y) / stripe) % 2 ? 220 : 40);
            p[3] = 255;
        }
    }
    // Plain 32-bit blocks: zlib would make the start of every run slow.
    sTexEncodeOptions_t options;
    std::string error;
    // The error text is discarded. A failed encode returns an empty vector, which MakeSoakImages
    // treats as failure.
    return EncodeTex({picture}, options, &error);
}

bool MakeSoakImages(const std::string& clientFolder) {
    const fs::path data = fs::path(clientFolder) / "Data";
    const std::string package = (data / "Texture4.qar").string();
    std::error_code ec;
    fs::create_directories(data, ec);
    // The error_code overloads make a missing folder or file a no-op rather than an exception.
    fs::remove(package, ec);
    CQar qar;
    bool ok = qar.Create(package.c_str(), 4 * 1024 * 1024, false);
    // Each step runs only while ok holds, so the first failure stops the loop and skips the
    // catalogue, but Close still runs.
    for (int i = kPackedFirst; ok && i < kPackedFirst + kPackedCount; ++i) {
        const std::vector<uint8_t> bytes = ImageBytes(i);
        ok = !bytes.empty() && qar.AddFileFromMemory(ImageName(i).c_str(), bytes.data(), uint32_t(bytes.size()), false,
                                                     false, false) != nullptr;
    }
    ok = ok && qar.WriteKeyCatalogue((data / "Texture4.qar.hash").string().c_str(), "");
    qar.Close();

    std::vector<std::string> names;
    for (int i = kDownloadFirst; i < kDownloadFirst + kDownloadCount; ++i) names.push_back(ImageName(i));
    fs::remove(fs::path(clientFolder) / kDownloadPackage, ec);
    fixtures::WriteFile((data / "Texture3.qar.hash").string(), KeyCatalogueBytes(names));
    // Only the catalogue file's existence is checked, not its contents.
    ok = ok && fs::exists(data / "Texture3.qar.hash");
    if (!ok) std::fprintf(stderr, "soak: the soak images could not be made in %s\n", clientFolder.c_str());
    return ok;
}

}  // namespace soak

// The soak run's images, beside the demo's: a package of many small images
// (library 16, "items") that together outgrow the texture cache's limit, and
// images the game server has but the client lacks, listed in a catalogue of
// their own and delivered by the host's network thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soak {

constexpr int kItemsLibrary = 16;
// Images in Data\Texture4.qar: 600 of 128 x 128, 37.5 MiB decoded in all.
constexpr int kPackedFirst = 3000;
constexpr int kPackedCount = 600;
// Images listed in Data\Texture3.qar.hash and stored by downloads into
// Data\Texture3.qar, which the run removes at every catalogue reload.
constexpr int kDownloadFirst = 2000;
constexpr int kDownloadCount = 200;
constexpr const char* kDownloadPackage = "Data/Texture3.qar";

std::string ImageName(int index);

// The .tex bytes of image 'index' (the same bytes for the same index).
std::vector<uint8_t> ImageBytes(int index);

// Writes the package of packed images with its key catalogue and the
// catalogue of the downloadable images. False with a message when a file
// cannot be made.
bool MakeSoakImages(const std::string& clientFolder);

}  // namespace soak

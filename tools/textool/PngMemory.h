// A picture as the bytes of a PNG file in memory (8-bit RGBA, libpng's
// simplified writer), for whoever serves pictures without writing files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/textool/TexWriter.h"

bool EncodePngBytes(const sPicture_t& picture, std::vector<uint8_t>* out, std::string* error);

#pragma once

#include <string>
#include <string_view>

namespace wxp::sim {

// A JPEG file of a QR code encoding `text` (8 pixels a module, 4-module quiet zone).
// Empty when the text cannot be encoded.
std::string QrJpeg(std::string_view text);

// A small JPEG avatar whose colours follow `seed`, so each contact has its own picture.
std::string AvatarJpeg(std::string_view seed);

}  // namespace wxp::sim

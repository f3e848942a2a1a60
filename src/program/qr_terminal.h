#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace wxp::program {

// The QR code of `text` as terminal lines of Unicode half blocks, two module rows per line,
// with a quiet zone of two modules all round. Light modules are drawn as blocks and dark ones
// as blanks, so the code reads right on the usual light-on-dark terminal. Empty when the text
// cannot be encoded.
std::vector<std::string> RenderQrLines(std::string_view text);

// The file name an image is saved under, by its first bytes: "qr.jpg" for JPEG, "qr.png" for
// PNG; empty for anything else.
std::string QrImageFileName(std::string_view imageBytes);

// Saves the QR image as served into `dir` (qr.jpg or qr.png) and removes the file of the other
// kind, so the directory never holds a stale code beside the current one. Returns the path
// written, or empty when the bytes are no known image or the file could not be written.
std::filesystem::path SaveQrImage(const std::filesystem::path& dir, std::string_view imageBytes);

}  // namespace wxp::program

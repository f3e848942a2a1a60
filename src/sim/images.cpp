/*
 * Draws images and returns them as in-memory JPEG files: QR codes of a given text and placeholder
 * avatars coloured by a seed. Both build a raw pixel buffer and hand it to EncodeJpeg, which
 * collects the stb output into a string through the Append callback.
 */
#include "sim/images.h"

#include <qrencode.h>
#include <stb/stb_image_write.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wxp::sim {
namespace {

// stb calls this once per encoded chunk; `context` is the std::string that EncodeJpeg passes in.
void Append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

std::string EncodeJpeg(const std::vector<unsigned char>& pixels, int width, int height,
                       int channels) {
    std::string out;
    // Quality 90; a zero return from stb means failure and gives an empty result.
    if (stbi_write_jpg_to_func(Append, &out, width, height, channels, pixels.data(), 90) == 0) {
        return {};
    }
    return out;
}

}  // namespace

std::string QrJpeg(std::string_view text) {
    const std::string input(text);
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(input.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code) return {};
    constexpr int kScale = 8;
    constexpr int kQuiet = 4;
    const int modules = code->width;
    // The quiet zone adds 4 modules on each side, so a 21-module code becomes (21+8)*8 = 232
    // pixels square.
    const int side = (modules + 2 * kQuiet) * kScale;
    // One grey channel, starting all white; only dark modules are painted.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(side) * side, 255);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // The low bit of each module byte marks a dark module.
            if ((code->data[y * modules + x] & 1) == 0) continue;
            for (int dy = 0; dy < kScale; ++dy) {
                auto* row = &pixels[static_cast<std::size_t>((y + kQuiet) * kScale + dy) * side];
                // Fills one pixel row of a kScale-wide block; the dy loop repeats it to make an
                // 8x8 square.
                std::fill_n(row + (x + kQuiet) * kScale, kScale, 0);
            }
        }
    }
    return EncodeJpeg(pixels, side, side, 1);
}

std::string AvatarJpeg(std::string_view seed) {
    const std::size_t h = std::hash<std::string_view>{}(seed);
    // Seven bits of the hash per channel plus 64 keep each channel in 64..191, dark enough to
    // stand apart from the 240 disc. std::hash is only required to be stable within one run, so
    // colours may differ between runs.
    const unsigned char r = static_cast<unsigned char>(64 + (h & 127));
    const unsigned char g = static_cast<unsigned char>(64 + ((h >> 8) & 127));
    const unsigned char b = static_cast<unsigned char>(64 + ((h >> 16) & 127));
    constexpr int kSide = 64;
    std::vector<unsigned char> pixels(kSide * kSide * 3);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // A light disc on the coloured ground, the usual placeholder face.
            const int dx = x - kSide / 2;
            const int dy = y - kSide / 2;
            // Disc of radius kSide/3 = 21 pixels around the centre (32, 32).
            const bool disc = dx * dx + dy * dy < (kSide / 3) * (kSide / 3);
            auto* p = &pixels[static_cast<std::size_t>(y * kSide + x) * 3];
            p[0] = disc ? 240 : r;
            p[1] = disc ? 240 : g;
            p[2] = disc ? 240 : b;
        }
    }
    return EncodeJpeg(pixels, kSide, kSide, 3);
}

}  // namespace wxp::sim

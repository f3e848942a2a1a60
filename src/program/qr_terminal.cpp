#include "program/qr_terminal.h"

#include <qrencode.h>

#include <memory>
#include <system_error>

#include "data/atomic_file.h"

namespace wxp::program {

namespace {

constexpr int kQuietZone = 2;

struct QrCodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

std::vector<std::string> RenderQrLines(std::string_view text) {
    // The library wants a NUL-terminated string; a NUL inside would silently cut the data.
    if (text.empty() || text.find('\0') != std::string_view::npos) return {};
    const std::string data(text);
    std::unique_ptr<QRcode, QrCodeDeleter> code(
        QRcode_encodeString(data.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1));
    if (!code) return {};

    const int width = code->width;
    const int side = width + 2 * kQuietZone;
    // Outside the symbol counts as light (the quiet zone).
    auto dark = [&](int x, int y) {
        x -= kQuietZone;
        y -= kQuietZone;
        if (x < 0 || y < 0 || x >= width || y >= width) return false;
        return (code->data[y * width + x] & 1) != 0;
    };

    std::vector<std::string> lines;
    for (int y = 0; y < side; y += 2) {
        std::string line;
        for (int x = 0; x < side; ++x) {
            const bool topLight = !dark(x, y);
            const bool bottomLight = y + 1 < side ? !dark(x, y + 1) : false;
            if (topLight && bottomLight)
                line += "\u2588";  // full block
            else if (topLight)
                line += "\u2580";  // upper half
            else if (bottomLight)
                line += "\u2584";  // lower half
            else
                line += ' ';
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string QrImageFileName(std::string_view imageBytes) {
    if (imageBytes.starts_with("\xFF\xD8\xFF")) return "qr.jpg";
    if (imageBytes.starts_with("\x89PNG\r\n\x1A\n")) return "qr.png";
    return {};
}

std::filesystem::path SaveQrImage(const std::filesystem::path& dir, std::string_view imageBytes) {
    const std::string name = QrImageFileName(imageBytes);
    if (name.empty() || dir.empty()) return {};
    const std::filesystem::path target = dir / name;
    // Whole or not at all, and through a temporary file of its own making: a link planted
    // under any name beside it is never written through.
    if (!WriteFileAtomically(target.string(), imageBytes, 0600)) return {};
    std::error_code ec;
    const std::filesystem::path other = dir / (name == "qr.jpg" ? "qr.png" : "qr.jpg");
    std::filesystem::remove(other, ec);
    return target;
}

}  // namespace wxp::program

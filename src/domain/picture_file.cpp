/*
 * Tells whether a path names a picture by matching its first ten bytes against the JPEG, PNG, GIF
 * and bitmap signatures; a path that is empty, not a regular file or unopenable counts as missing.
 */
#include "domain/picture_file.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace wxp::domain {

namespace {

bool StartsWith(std::string_view head, std::string_view signature) {
    // A head shorter than the signature compares short and fails.
    return head.substr(0, signature.size()) == signature;
}

// "BM" alone begins many a text; a bitmap's two reserved fields after its size are zero.
bool IsBitmapHead(std::string_view head) {
    using namespace std::string_view_literals;
    return head.size() >= 10 && StartsWith(head, "BM"sv) && head.substr(6, 4) == "\0\0\0\0"sv;
}

bool IsPictureHead(std::string_view head) {
    using namespace std::string_view_literals;
    return StartsWith(head, "\xFF\xD8\xFF"sv) ||                            // JPEG
           StartsWith(head, "\x89PNG\r\n\x1A\n"sv) ||                       // PNG
           StartsWith(head, "GIF87a"sv) || StartsWith(head, "GIF89a"sv) ||  // GIF
           IsBitmapHead(head);
}

}  // namespace

PictureFile CheckPictureFile(const std::string& path) {
    if (path.empty()) return PictureFile::Missing;
    std::error_code error;
    // The error_code overload reports failure instead of throwing, and an error counts as missing.
    if (!std::filesystem::is_regular_file(path, error)) return PictureFile::Missing;
    std::ifstream file(path, std::ios::binary);
    if (!file) return PictureFile::Missing;
    std::array<char, 10> head{};
    file.read(head.data(), head.size());
    // A short file is judged on the bytes actually read, so a bitmap needs all ten.
    const auto read = static_cast<std::size_t>(file.gcount());
    return IsPictureHead(std::string_view(head.data(), read)) ? PictureFile::Picture
                                                              : PictureFile::NotAPicture;
}

}  // namespace wxp::domain

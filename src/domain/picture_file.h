#pragma once
// Whether a path names a picture the service would show: a file the program can read whose
// first bytes are those of a JPEG, PNG, GIF or BMP picture. The name's ending is not trusted;
// every way a picture enters the flows and the broadcast contents asks this one function.

#include <cstdint>
#include <string>

namespace wxp::domain {

enum class PictureFile : std::uint8_t {
    Picture,
    Missing,      // no regular file there, or it cannot be read
    NotAPicture,  // a file, but not one of the four kinds (an empty file included)
};

// `path` as the user typed or chose it (UTF-8).
PictureFile CheckPictureFile(const std::string& path);

}  // namespace wxp::domain

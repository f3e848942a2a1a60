/*
 * Holds the blank test for texts and turns the picture check into the lists' refusal codes.
 */
#include "domain/list_edits.h"

#include "domain/picture_file.h"

namespace wxp::domain {

bool IsBlank(std::string_view text) {
    constexpr std::string_view kFullWidthSpace = "\u3000";
    // Each pass strips one full-width space or one ASCII white-space byte, and any other byte
    // means not blank; an empty text counts as blank.
    while (!text.empty()) {
        if (text.starts_with(kFullWidthSpace)) {
            text.remove_prefix(kFullWidthSpace.size());
        } else if (std::string_view(" \t\r\n\v\f").find(text.front()) != std::string_view::npos) {
            text.remove_prefix(1);
        } else {
            return false;
        }
    }
    return true;
}

Refusal CheckPicturePath(const std::string& path) {
    switch (CheckPictureFile(path)) {
        case PictureFile::Picture:
            return Refusal::None;
        case PictureFile::Missing:
            return Refusal::PictureMissing;
        case PictureFile::NotAPicture:
            return Refusal::NotAPicture;
    }
    // Reached only when the value matches none of the cases, and such a value is refused as
    // missing.
    return Refusal::PictureMissing;
}

}  // namespace wxp::domain

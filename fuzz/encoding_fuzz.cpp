// The decoding of outside bytes and the URL, Base64 and GBK helpers: no crash, and the text
// model's promises (valid UTF-8 out, NULs kept, valid text unchanged, encodings reversible).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/base64.h"
#include "data/encoding.h"
#include "data/url_encoding.h"
#include "fuzz_support.h"

namespace {

using wxp::fuzz::IsValidUtf8;
using wxp::fuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::string text = wxp::ReplaceInvalidUtf8(bytes);
    Require(IsValidUtf8(text), "decoded bytes are valid UTF-8");
    Require(
        std::count(text.begin(), text.end(), '\0') == std::count(bytes.begin(), bytes.end(), '\0'),
        "every NUL of the bytes is kept");
    if (IsValidUtf8(bytes)) Require(text == bytes, "valid UTF-8 is left as it is");

    // Both flag settings of UrlEncode must come back whole through UrlDecode with false.
    const std::string kept = wxp::UrlEncode(bytes, true, false);
    Require(wxp::UrlDecode(kept, false) == bytes, "URL decoding reverses encoding");
    Require(wxp::UrlDecode(wxp::UrlEncode(bytes, false, false), false) == bytes,
            "URL decoding reverses full encoding");
    // text is valid UTF-8, so decoding with true is checked on text only.
    Require(wxp::UrlDecode(wxp::UrlEncodeUtf8(text), true) == text,
            "URL decoding reverses encoding of text");
    Require(wxp::UrlEncode(bytes, true, true) == wxp::UrlEncode(text, true, false),
            "encoding via UTF-8 validates first");
    Require(IsValidUtf8(wxp::UrlDecode(bytes, true)), "URL decoding from UTF-8 gives text");

    // Odd sizes use one flag value and even sizes the other, so both paths run. The bound for 5
    // bytes is (5+3)/4×3 = 6.
    const std::string picture = wxp::Base64Decode(bytes, size % 2 == 1);
    Require(picture.size() <= (bytes.size() + 3) / 4 * 3, "Base64 gives 3 bytes per group");
    // Called only to see that it does not crash; the result is dropped.
    wxp::StripTrailingZeros(bytes);

    Require(wxp::GbkByteLength(text) >= 0, "GBK length is a length");
    const std::string gbk = wxp::Utf8ToGbk(bytes);
    // The GBK output of the raw bytes is compared with the size of their repaired text.
    Require(gbk.size() <= text.size(), "GBK bytes never outnumber the text's");
    return 0;
}

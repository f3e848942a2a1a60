#pragma once
// The multipart form of a picture upload, laid out as the service's own web page lays it out.

#include <string>
#include <string_view>

namespace wxp::wechat {

// The fields of one upload request (the whole picture, or one chunk of it).
struct UploadFields {
    std::string size;        // the whole file's size
    std::string chunks;      // the number of chunks; empty for an upload in one request
    std::string chunk;       // the chunk's 0-based index
    std::string request;     // the uploadmediarequest JSON
    std::string dataTicket;  // as the cookie holds it
    std::string passTicket;  // decoded, as the web page sends it
    std::string_view bytes;  // the picture, or the chunk of it
};

// The boundary between the form's parts.
inline constexpr std::string_view kUploadBoundary = "----WebKitFormBoundaryRVBoUr68fsPbK733";

// A form value may hold anything but a line break or a NUL: a CR LF followed by the boundary
// would start a form part of its own, and a value cannot be escaped inside a form.
bool FormValueAllowed(std::string_view value);

// The form's bytes; empty only if the template could not be made.
std::string UploadFormBody(const UploadFields& fields);

}  // namespace wxp::wechat

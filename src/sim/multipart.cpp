/*
 * Splits a multipart/form-data body into FormPart records without decoding anything.
 * ParseMultipart walks the body from delimiter to delimiter, reads each part's Content-Disposition
 * and Content-Type header lines, and keeps the value bytes as they stand. MultipartBoundary pulls
 * the boundary out of a Content-Type value for it.
 */
#include "sim/multipart.h"

namespace wxp::sim {
namespace {

// Returns the quoted value of name="..." in a header line, or empty when it is absent or
// unterminated. For `filename="a"; name="b"` the first hit, inside filename=, is passed over
// because it follows 'e', and the second hit yields b.
std::string Attribute(std::string_view line, std::string_view name) {
    const std::string key = std::string(name) + "=\"";
    auto at = line.find(key);
    // "name=" must not match inside "filename=".
    while (at != std::string_view::npos && at > 0 && line[at - 1] != ' ' && line[at - 1] != ';') {
        at = line.find(key, at + 1);
    }
    if (at == std::string_view::npos) return {};
    const auto start = at + key.size();
    const auto end = line.find('"', start);
    if (end == std::string_view::npos) return {};
    return std::string(line.substr(start, end - start));
}

}  // namespace

std::string MultipartBoundary(std::string_view contentType) {
    const auto at = contentType.find("boundary=");
    if (at == std::string_view::npos) return {};
    // Skips the nine characters of "boundary=". For `multipart/form-data; boundary="x1"; y` the
    // value is cut at ';' and unquoted to x1.
    std::string_view b = contentType.substr(at + 9);
    const auto end = b.find(';');
    b = b.substr(0, end);
    if (b.size() >= 2 && b.front() == '"' && b.back() == '"') b = b.substr(1, b.size() - 2);
    return std::string(b);
}

bool ParseMultipart(std::string_view body, std::string_view boundary,
                    std::vector<FormPart>& parts) {
    if (boundary.empty()) return false;
    const std::string delimiter = "--" + std::string(boundary);
    if (body.substr(0, delimiter.size()) != delimiter) return false;
    std::size_t pos = delimiter.size();
    const std::string next = "\r\n" + delimiter;
    while (true) {
        if (body.substr(pos, 2) == "--") return true;  // closing delimiter
        if (body.substr(pos, 2) != "\r\n") return false;
        pos += 2;
        const auto headerEnd = body.find("\r\n\r\n", pos);
        if (headerEnd == std::string_view::npos) return false;
        FormPart part;
        std::string_view headers = body.substr(pos, headerEnd - pos);
        while (!headers.empty()) {
            const auto eol = headers.find("\r\n");
            const std::string_view line = headers.substr(0, eol);
            headers = eol == std::string_view::npos ? std::string_view{} : headers.substr(eol + 2);
            if (line.rfind("Content-Disposition:", 0) == 0) {
                part.name = Attribute(line, "name");
                part.fileName = Attribute(line, "filename");
            } else if (line.rfind("Content-Type:", 0) == 0) {
                std::string_view v = line.substr(13);
                while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
                part.contentType = std::string(v);
            }
        }
        // The value runs from after the blank line to the CRLF in front of the next delimiter, so
        // the CRLF that ends a part is not part of its value.
        const auto valueStart = headerEnd + 4;
        const auto valueEnd = body.find(next, valueStart);
        if (valueEnd == std::string_view::npos) return false;
        part.value = std::string(body.substr(valueStart, valueEnd - valueStart));
        parts.push_back(std::move(part));
        pos = valueEnd + next.size();
    }
}

}  // namespace wxp::sim

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wxp::sim {

struct FormPart {
    std::string name;
    std::string fileName;     // empty unless the part carries filename="..."
    std::string contentType;  // the part's own Content-Type line, if any
    std::string value;        // raw bytes
};

// Splits a multipart/form-data body at `boundary` (as given in the Content-Type header,
// without the leading "--"). Returns false, leaving `parts` partly filled, when the body
// does not follow the format: a missing closing delimiter, a part without its blank line.
bool ParseMultipart(std::string_view body, std::string_view boundary, std::vector<FormPart>& parts);

// The boundary parameter of a multipart Content-Type value; empty when absent.
std::string MultipartBoundary(std::string_view contentType);

}  // namespace wxp::sim

#include "sim/raw_json.h"

namespace wxp::sim {
namespace {

void WriteValue(const Json& value, std::string& out);

void WriteScalar(const Json& value, std::string& out) {
    if (value.is_binary()) {
        // Raw bytes written as a string's content, without escaping or UTF-8 checks.
        const auto& bytes = value.get_binary();
        out += '"';
        out.append(bytes.begin(), bytes.end());
        out += '"';
        return;
    }
    // nlohmann's dump leaves UTF-8 and "/" as they are and escapes quotes and control
    // characters, which is what the service does.
    out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void WriteObject(const Json& object, std::string& out) {
    out += "{\n";
    std::size_t left = object.size();
    for (const auto& [name, member] : object.items()) {
        out += '"';
        out += name;
        out += "\": ";
        WriteValue(member, out);
        --left;
        if (left > 0) out += member.is_object() ? "\n," : ",";
        out += '\n';
    }
    out += '}';
}

void WriteArray(const Json& array, std::string& out) {
    if (array.empty()) {
        out += "[]";
        return;
    }
    out += '[';
    bool first = true;
    for (const auto& element : array) {
        if (!first) out += "\n,";
        first = false;
        WriteValue(element, out);
    }
    out += "\n]";
}

void WriteValue(const Json& value, std::string& out) {
    if (value.is_object()) {
        WriteObject(value, out);
    } else if (value.is_array()) {
        WriteArray(value, out);
    } else {
        WriteScalar(value, out);
    }
}

}  // namespace

std::string ToServiceLayout(const Json& value) {
    std::string out;
    WriteValue(value, out);
    out += '\n';
    return out;
}

}  // namespace wxp::sim

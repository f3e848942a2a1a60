/*
 * Implements JsonDocument over an nlohmann ordered_json tree kept in Impl and addressed by path
 * strings of dot-separated names and bracketed indexes. ParseJson turns text into values and
 * refuses deep nesting before parsing. ParsePath splits a path into Steps; Resolve walks them for
 * reads, and WritableSlot walks them and creates the final slot for writes. String values given to
 * setters are unescaped like JavaScript literals, and reads turn values back into text through
 * TextOf or WriteJson. Failed input leaves the document unchanged in every setter.
 */
#include "data/json_document.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "data/encoding.h"
#include "data/json_writer.h"
#include "data/number_text.h"

namespace wxp {

using Json = nlohmann::ordered_json;

// A member made absent by SetJson keeps its place among the members (as a JavaScript
// property set to undefined does) but is neither written nor read. nlohmann's "discarded"
// value serves as that undefined.
struct JsonDocument::Impl {
    // A fresh document is an empty object, the same state Clear and Reset(Null or Object) restore.
    Json root = Json::object();
};

namespace {

// Deeper nesting than this is refused as invalid rather than risking the stack in the writer.
constexpr int kMaxDepth = 1000;

// Child, Element and MemberNames test this to treat a member emptied by SetJson as if it were
// missing.
bool IsAbsent(const Json& v) {
    return v.is_discarded();
}

// Counts bracket nesting outside string literals only, skipping the character after a backslash so
// an escaped quote does not end a string; for example, {"a":"[[["} has depth 1. It is only a scan:
// validity is left to the parser.
bool TooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The value of JSON text, or nothing when it is not valid JSON. Never throws.
std::optional<Json> ParseJson(std::string_view text) {
    if (TooDeep(text)) return std::nullopt;
    // With allow_exceptions false, invalid text yields a discarded value instead of throwing,
    // which the next line turns into nullopt.
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

// One path step, either an array index or a member name; name is a view into the path text, so
// steps must not outlive it.
struct Step {
    bool isIndex = false;
    std::string_view name;
    size_t index = 0;
};

// Names are ASCII identifiers: letters, digits, '_' and '$', not starting with a digit.
bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
}
bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

// Splits a path into steps; false when it is not a path of the accepted form.
bool ParsePath(std::string_view path, std::vector<Step>& steps) {
    // Example: "a.b[2].c" gives name a, name b, index 2, name c. The first step needs no dot, and
    // an index step never takes one. "a..b", "a.", "[]", "[x]" and "a[1]b" all fail. An empty path
    // gives no steps and true, so Resolve then returns the root itself.
    steps.clear();
    size_t i = 0;
    bool first = true;
    while (i < path.size()) {
        if (path[i] == '[') {
            size_t j = i + 1;
            size_t index = 0;
            while (j < path.size() && path[j] >= '0' && path[j] <= '9') {
                // Refuses the digit before index*10+9 could overflow size_t, so a huge index fails
                // the whole path instead of wrapping.
                if (index > (SIZE_MAX - 9) / 10) return false;
                index = index * 10 + static_cast<size_t>(path[j] - '0');
                ++j;
            }
            if (j == i + 1 || j >= path.size() || path[j] != ']') return false;
            steps.push_back({true, {}, index});
            i = j + 1;
        } else {
            if (!first) {
                if (path[i] != '.') return false;
                ++i;
            }
            size_t j = i;
            if (j >= path.size() || !IsNameStart(path[j])) return false;
            while (j < path.size() && IsNameChar(path[j])) ++j;
            steps.push_back({false, path.substr(i, j - i), 0});
            i = j;
        }
        first = false;
    }
    return true;
}

// The child a step names, or null when absent. An index on an object names the member of
// that decimal name, as obj[3] does in JavaScript.
const Json* Child(const Json& parent, const Step& step) {
    if (parent.is_object()) {
        const std::string key = step.isIndex ? std::to_string(step.index) : std::string(step.name);
        const auto it = parent.find(key);
        if (it == parent.end() || IsAbsent(*it)) return nullptr;
        return &*it;
    }
    // A name step on an array, and any step on a number, string, boolean or null, finds nothing.
    if (parent.is_array() && step.isIndex) {
        if (step.index >= parent.size()) return nullptr;
        const Json& v = parent[step.index];
        return IsAbsent(v) ? nullptr : &v;
    }
    return nullptr;
}

// An invalid path resolves to null exactly like a missing one.
const Json* Resolve(const Json& root, std::string_view path) {
    std::vector<Step> steps;
    if (!ParsePath(path, steps)) return nullptr;
    const Json* v = &root;
    for (const Step& step : steps) {
        v = Child(*v, step);
        if (!v) return nullptr;
    }
    return v;
}

// The slot the last step of a non-empty path names, created (as null) when absent; null when
// the path is invalid or a step before the last does not lead to an object or array.
Json* WritableSlot(Json& root, std::string_view path) {
    // The empty path is refused, so writes through a path never replace the root; Push handles the
    // empty path itself. Parents are not created: "a.b" on {} fails because "a" is missing.
    std::vector<Step> steps;
    if (path.empty() || !ParsePath(path, steps) || steps.empty()) return nullptr;
    Json* v = &root;
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        // The const_cast is sound because Child only returns pointers into root, which is writable
        // here.
        v = const_cast<Json*>(Child(*v, steps[i]));
        if (!v || !(v->is_object() || v->is_array())) return nullptr;
    }
    const Step& last = steps.back();
    // operator[] inserts a null member under a new key at the end, and returns an existing member,
    // even an absent one, in its old place.
    if (v->is_object()) {
        const std::string key = last.isIndex ? std::to_string(last.index) : std::string(last.name);
        return &(*v)[key];
    }
    if (v->is_array() && last.isIndex) {
        while (v->size() <= last.index) v->push_back(nullptr);
        return &(*v)[last.index];
    }
    return nullptr;
}

// Encodes one code point as one to four UTF-8 bytes; for example \xE9 becomes C3 A9.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code of `digits` hex digits at `s[i]`, or -1.
long HexAt(std::string_view s, size_t i, size_t digits) {
    // -1 also when fewer than `digits` characters remain.
    if (i + digits > s.size()) return -1;
    long v = 0;
    for (size_t k = 0; k < digits; ++k) {
        const int h = Hex(s[i + k]);
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}

// Reads backslash escapes the way a JavaScript string literal does. Strings are UTF-8 here,
// so a \u surrogate pair becomes one character and a lone surrogate becomes U+FFFD.
std::string Unescape(std::string_view in) {
    const std::string text = ReplaceInvalidUtf8(in);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\' || i + 1 == text.size()) {
            out.push_back(c);  // a backslash at the very end stays
            continue;
        }
        const char e = text[++i];
        switch (e) {
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'x': {
                const long code = HexAt(text, i + 1, 2);
                if (code < 0) {
                    out.push_back('x');
                } else {
                    AppendUtf8(out, static_cast<uint32_t>(code));
                    i += 2;
                }
                break;
            }
            case 'u': {
                long code = HexAt(text, i + 1, 4);
                if (code < 0) {
                    out.push_back('u');
                    break;
                }
                i += 4;
                if (code >= 0xD800 && code <= 0xDBFF && i + 2 < text.size() &&
                    text[i + 1] == '\\' && text[i + 2] == 'u') {
                    const long low = HexAt(text, i + 3, 4);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        i += 6;
                    }
                }
                if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
                AppendUtf8(out, static_cast<uint32_t>(code));
                break;
            }
            default:
                out.push_back(e);
                break;  // \' \" \\ and any other character: itself
        }
    }
    return out;
}

// The value a string or raw form of Push / SetElement / SetRoot / Set stores.
std::optional<Json> ValueOf(std::string_view text, bool raw) {
    // Raw text must be valid JSON, and nullopt makes every caller store nothing; other text is
    // stored as an unescaped string.
    if (raw) return ParseJson(text);
    return Json(Unescape(text));
}

// Prints at most 15 significant digits, so 0.30000000000000004 prints as "0.3". Infinities and NaN
// get JavaScript's names, and -0 prints as "0".
std::string NumberText15(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    if (v == 0) return "0";
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 15);
    return std::string(buffer, r.ptr);
}

// Null, absent and any other value give an empty string; objects and arrays are written as JSON
// text.
std::string TextOf(const Json& v) {
    switch (v.type()) {
        case Json::value_t::string:
            return v.get_ref<const std::string&>();  // a NUL inside is kept like any character
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return NumberText15(v.get<double>());
        case Json::value_t::boolean:
            return v.get<bool>() ? "true" : "false";
        case Json::value_t::object:
        case Json::value_t::array:
            return WriteJson(v);
        default:
            return {};
    }
}

// A missing path and a JSON null both come out as Kind::Null.
JsonDocument::Kind KindOf(const Json* v) {
    if (!v) return JsonDocument::Kind::Null;
    switch (v->type()) {
        case Json::value_t::object:
            return JsonDocument::Kind::Object;
        case Json::value_t::array:
            return JsonDocument::Kind::Array;
        case Json::value_t::string:
            return JsonDocument::Kind::String;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return JsonDocument::Kind::Number;
        case Json::value_t::boolean:
            return JsonDocument::Kind::Boolean;
        default:
            return JsonDocument::Kind::Null;
    }
}

// Null when the path does not lead to an array, the index is outside it, or the element is absent.
const Json* Element(const Json& root, long index, std::string_view path) {
    const Json* array = Resolve(root, path);
    if (!array || !array->is_array() || index < 0 || static_cast<size_t>(index) >= array->size())
        return nullptr;
    const Json& v = (*array)[static_cast<size_t>(index)];
    return IsAbsent(v) ? nullptr : &v;
}

}  // namespace

JsonDocument::JsonDocument() : impl_(std::make_shared<Impl>()) {}
JsonDocument::JsonDocument(const JsonDocument& other) = default;
JsonDocument& JsonDocument::operator=(const JsonDocument& other) = default;
JsonDocument::~JsonDocument() = default;

bool JsonDocument::Parse(std::string_view text) {
    // The root is cleared first, so a failed parse leaves a null document rather than the old
    // content. Valid text "null" also returns false.
    impl_->root = nullptr;
    if (auto value = ParseJson(text)) impl_->root = std::move(*value);
    return !impl_->root.is_null();
}

std::string JsonDocument::ToText() const {
    return WriteJson(impl_->root);
}

void JsonDocument::Set(std::string_view path, std::string_view value, bool json) {
    // With json set, an empty value stores an empty object and invalid JSON stores nothing;
    // otherwise the value is stored as an unescaped string.
    std::optional<Json> v =
        json ? (value.empty() ? Json::object() : ParseJson(value)) : Json(Unescape(value));
    if (!v) return;
    if (Json* slot = WritableSlot(impl_->root, path)) *slot = std::move(*v);
}

void JsonDocument::SetJson(std::string_view path, std::string_view json) {
    // An empty json string stores the absent marker: the member keeps its position but reads,
    // MemberNames and ToText skip it. A later write to the same path fills that old position
    // again.
    std::optional<Json> v = json.empty() ? Json(Json::value_t::discarded) : ParseJson(json);
    if (!v) return;
    if (Json* slot = WritableSlot(impl_->root, path)) *slot = std::move(*v);
}

// Finite numbers are rounded to 13 significant digits through to_chars and from_chars; for example
// 0.30000000000000004 is stored as 0.3. Non-finite values are stored unchanged.
void JsonDocument::SetNumber(std::string_view path, double number) {
    double rounded = number;
    if (std::isfinite(number)) {
        char buffer[64];
        const auto w =
            std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 13);
        std::from_chars(buffer, w.ptr, rounded);
    }
    if (Json* slot = WritableSlot(impl_->root, path)) *slot = rounded;
}

double JsonDocument::GetNumber(std::string_view path) const {
    const Json* v = Resolve(impl_->root, path);
    if (!v) return 0;
    // Booleans read as 1 or 0, strings go through NumberInText, and anything else, including a
    // missing path, reads as 0.
    if (v->is_number()) return v->get<double>();
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    if (!v->is_string()) return 0;
    return NumberInText(v->get_ref<const std::string&>());
}

std::string JsonDocument::GetJson(std::string_view path) const {
    const Json* v = Resolve(impl_->root, path);
    return v ? WriteJson(*v) : std::string();
}

std::string JsonDocument::GetText(std::string_view path, bool json) const {
    if (json) return GetJson(path);
    const Json* v = Resolve(impl_->root, path);
    return v ? TextOf(*v) : std::string();
}

// The subtree is copied into the new document's own Impl, so changes to the result never reach
// this one; a missing path gives a null root.
JsonDocument JsonDocument::GetDocument(std::string_view path) const {
    JsonDocument doc;
    const Json* v = Resolve(impl_->root, path);
    doc.impl_->root = v ? *v : Json(nullptr);
    return doc;
}

// Counts UTF-16 code units as JavaScript's length does. Each byte that is not a continuation byte
// counts 1, and a four-byte lead counts 2, so "a€😀" has length 4. Values other than strings and
// arrays have length 0.
long JsonDocument::Length(std::string_view path) const {
    const Json* v = Resolve(impl_->root, path);
    if (!v) return 0;
    if (v->is_array()) return static_cast<long>(v->size());
    if (!v->is_string()) return 0;
    long units = 0;
    for (unsigned char c : v->get_ref<const std::string&>()) {
        if ((c & 0xC0) != 0x80) units += (c >= 0xF0) ? 2 : 1;  // 4-byte forms are surrogate pairs
    }
    return units;
}

// An empty path pushes onto the root. A target that is not an array, including a null slot just
// created, is replaced by an empty array first; so Push("x", "list") on {"list":5} gives
// {"list":["x"]}.
void JsonDocument::Push(std::string_view value, std::string_view path, bool raw) {
    std::optional<Json> v = ValueOf(value, raw);
    if (!v) return;
    Json* target = path.empty() ? &impl_->root : WritableSlot(impl_->root, path);
    if (!target) return;
    if (!target->is_array()) *target = Json::array();
    target->push_back(std::move(*v));
}

JsonDocument JsonDocument::GetElementDocument(long index, std::string_view path) const {
    JsonDocument doc;
    const Json* v = Element(impl_->root, index, path);
    doc.impl_->root = v ? *v : Json(nullptr);
    return doc;
}

std::string JsonDocument::GetElementText(long index, std::string_view path, bool json) const {
    const Json* v = Element(impl_->root, index, path);
    if (!v) return {};
    return json ? WriteJson(*v) : TextOf(*v);
}

// Goes through the path "[index]", so an array root is padded with nulls up to the index, as
// SetElement(2, "x") on [] gives [null,null,"x"]. On an object root it sets the member named "2".
void JsonDocument::SetElement(long index, std::string_view value, bool raw) {
    if (index < 0) return;
    std::optional<Json> v = ValueOf(value, raw);
    if (!v) return;
    std::string path = std::to_string(index);
    path.insert(path.begin(), '[');
    path.push_back(']');
    if (Json* slot = WritableSlot(impl_->root, path)) *slot = std::move(*v);
}

// Only the root array is affected; later elements move down one place.
void JsonDocument::RemoveElement(long index) {
    Json& root = impl_->root;
    if (!root.is_array() || index < 0 || static_cast<size_t>(index) >= root.size()) return;
    root.erase(static_cast<size_t>(index));
}

// Kinds other than Null, Object and Array leave the root unchanged.
void JsonDocument::Reset(Kind kind) {
    if (kind == Kind::Null || kind == Kind::Object) {
        impl_->root = Json::object();
    } else if (kind == Kind::Array) {
        impl_->root = Json::array();
    }
}

// Invalid raw text leaves the root as it was.
void JsonDocument::SetRoot(std::string_view value, bool raw) {
    if (std::optional<Json> v = ValueOf(value, raw)) impl_->root = std::move(*v);
}

bool JsonDocument::Has(std::string_view path) const {
    const Json* v = Resolve(impl_->root, path);
    // A JSON null counts as missing here, as do absent members.
    return v && !v->is_null();
}

// Object members come in insertion order and skip absent ones. Arrays give "0" to "n-1" for every
// element, absent ones included. The count returned is the number of names.
long JsonDocument::MemberNames(std::vector<std::string>& names, std::string_view path) const {
    names.clear();
    const Json* v = Resolve(impl_->root, path);
    if (!v) return 0;
    if (v->is_object()) {
        for (auto it = v->begin(); it != v->end(); ++it) {
            if (!IsAbsent(it.value())) names.push_back(it.key());
        }
    } else if (v->is_array()) {
        for (size_t i = 0; i < v->size(); ++i) names.push_back(std::to_string(i));
    }
    return static_cast<long>(names.size());
}

JsonDocument::Kind JsonDocument::TypeOf(std::string_view path) const {
    return KindOf(Resolve(impl_->root, path));
}

void JsonDocument::Clear() {
    impl_->root = Json::object();
}

}  // namespace wxp

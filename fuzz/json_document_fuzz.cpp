// The JSON document over any reply text: parse, walk every member by path the way the readers
// do, write back out, and store the text as a string value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/encoding.h"
#include "data/json_document.h"
#include "fuzz_support.h"

namespace {

using wxp::JsonDocument;
using wxp::fuzz::IsValidUtf8;
using wxp::fuzz::Require;

// Reads every value below `path` with each reader, as deep as `depth` allows.
void Walk(const JsonDocument& doc, const std::string& path, int depth) {
    const std::string text = doc.GetText(path);
    Require(IsValidUtf8(text), "GetText gives valid UTF-8");
    doc.GetNumber(path);
    doc.Length(path);
    doc.Has(path);
    doc.GetJson(path);
    const JsonDocument::Kind kind = doc.TypeOf(path);
    if (depth == 0) return;
    std::vector<std::string> names;
    doc.MemberNames(names, path);
    for (std::size_t i = 0; i < names.size() && i < 6; ++i) {
        if (kind == JsonDocument::Kind::Array) {
            const long index = static_cast<long>(i);
            doc.GetElementText(index, path);
            doc.GetElementDocument(index, path).ToText();
            Walk(doc, path + "[" + names[i] + "]", depth - 1);
        } else {
            // Only names a path can address; the rest are unreachable by design.
            Walk(doc, path.empty() ? names[i] : path + "." + names[i], depth - 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string reply = wxp::ReplaceInvalidUtf8(bytes);

    JsonDocument doc;
    const bool parsed = doc.Parse(reply);
    const std::string written = doc.ToText();
    Require(parsed || written == "null", "a failed parse leaves a null root");
    Require(IsValidUtf8(written), "ToText gives valid UTF-8");
    Walk(doc, "", 3);
    doc.GetText("SyncKey.List[3].Key");
    doc.Length("AddMsgList");

    // What is written reads back as the same value.
    JsonDocument again;
    again.Parse(written);
    Require(again.ToText() == written, "ToText's output parses back to the same text");

    // The text as a string value (escapes read as a script literal), and as JSON by path.
    JsonDocument built;
    built.Set("Msg", "", true);
    built.Set("Msg.Content", reply);
    built.SetJson("Msg.Raw", reply);
    built.Push(reply, "List");
    built.Push(reply, "List", true);
    const std::string out = built.ToText();
    Require(IsValidUtf8(out), "a built body is valid UTF-8");
    JsonDocument reread;
    Require(reread.Parse(out), "a built body is JSON");
    Require(reread.GetText("Msg.Content") == built.GetText("Msg.Content"),
            "a stored string survives writing and reading");

    JsonDocument array;
    array.Reset(JsonDocument::Kind::Array);
    array.SetElement(static_cast<long>(size % 8), reply);
    array.RemoveElement(0);
    array.SetRoot(reply, true);
    return 0;
}

// The kept state's file: any text reads as values or as unreadable, and what it read is
// written so that it reads back the same, a write after that changing nothing; any value and
// any list of names set is read back byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "program/state_file.h"

namespace {

using wxp::fuzz::Require;
using wxp::program::StateFile;

// The input split at NUL bytes: the first part is a value, the rest the names of a list.
std::vector<std::string> Parts(std::string_view text) {
    std::vector<std::string> parts;
    while (true) {
        const std::size_t end = text.find('\0');
        parts.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // As a file: read, write, read, write.
    StateFile first("state.ini");
    if (first.ReadText(text).status == StateFile::LoadStatus::Loaded) {
        const std::string written = first.Text();
        StateFile second("state.ini");
        Require(second.ReadText(written).status == StateFile::LoadStatus::Loaded,
                "what was written reads");
        Require(second.Text() == written, "a write after a read changes nothing");
    }

    // As values: every byte comes back.
    const std::vector<std::string> parts = Parts(text);
    StateFile set("state.ini");
    set.Set("s", "Value", parts.front());
    std::vector<std::string> names;
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (!parts[i].empty()) names.push_back(parts[i]);
    set.SetList("s", "Names", names);
    StateFile read("state.ini");
    Require(read.ReadText(set.Text()).status == StateFile::LoadStatus::Loaded,
            "written values read");
    Require(read.Get("s", "Value") == parts.front(), "a value reads back byte for byte");
    Require(read.GetList("s", "Names") == names, "a list reads back item for item");
    return 0;
}

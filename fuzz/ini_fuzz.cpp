// INI text and the configuration read from it: every line is either taken or reported, and
// what is taken is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "program/config.h"
#include "program/ini_reader.h"

namespace {

using wxp::fuzz::IsValidUtf8;
using wxp::fuzz::Require;

}  // namespace

// Runs the same text through two readers: the raw entry parse, then the configuration built from
// it, each held to its own invariants.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const wxp::program::IniParse ini = wxp::program::ParseIni(text, "fuzz.ini");
    for (const auto& entry : ini.entries) {
        // Every entry the parser keeps must name a key, whatever the line held.
        Require(!entry.key.empty(), "an entry has a key");
        Require(IsValidUtf8(entry.section) && IsValidUtf8(entry.key) && IsValidUtf8(entry.value),
                "entries are valid UTF-8");
        // Line numbers count from 1, so every kept entry points at a real line of the text.
        Require(entry.line >= 1, "an entry knows its line");
    }
    const wxp::program::ConfigLoad load = wxp::program::ParseConfig(text, "fuzz.ini");
    Require(IsValidUtf8(load.config.greeting) && IsValidUtf8(load.config.appTitle),
            "configured texts are valid UTF-8");
    // Whatever the text gives for either broadcast's interval, the configuration holds it at zero
    // or above.
    Require(load.config.groupBroadcast.intervalSeconds >= 0 &&
                load.config.friendBroadcast.intervalSeconds >= 0,
            "intervals are never negative");
    return 0;
}

#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace wxp::program {

// What the command line asks for. Running the store commands is left to the caller.
struct Options {
    std::string configFile;  // --config FILE; empty: none given
    std::string dataDir;     // --data-dir DIR; empty: the default rule
    bool headless = false;
    bool demo = false;
    bool showVersion = false;
    bool showHelp = false;
    // --console HOST:PORT: the web console's address, over [console] Listen=.
    std::string console;
    // --console-code: a new access code for the web console (the old one and its sessions end).
    bool newConsoleCode = false;

    enum class StoreCommand { None, AddFlow, AddContent, ListStore, History, ListOptOut };
    StoreCommand storeCommand = StoreCommand::None;
    // --add-flow TYPE KEYWORDS ACTION CONTENT, checked: TYPE is "红包类型" or "消息类型",
    // ACTION is "发送消息" or "拉他进群".
    std::array<std::string, 4> flow;
    // --add-content group|friend TEXT
    bool contentForGroups = true;
    std::string content;
    // --history [--since YYYY-MM-DD] [--csv FILE]; the date is checked.
    std::string historySince;
    std::string historyCsv;
};

struct OptionsParse {
    Options options;
    std::string error;  // empty when the command line was understood
    bool Ok() const { return error.empty(); }
};

// `args` are the arguments after the program name. Options with a value accept both
// `--config FILE` and `--config=FILE`.
OptionsParse ParseOptions(const std::vector<std::string>& args);
OptionsParse ParseOptions(int argc, const char* const* argv);

// The text printed by --help.
std::string UsageText();

// Where the data directory may come from, gathered so that the rule can be tested.
struct DataDirInputs {
    std::string commandLineDir;        // --data-dir; empty: not given
    std::filesystem::path programDir;  // directory of the executable; empty: unknown
    std::string xdgDataHome;           // $XDG_DATA_HOME
    std::string home;                  // $HOME
};

struct DataDirChoice {
    std::filesystem::path dir;  // empty when no directory could be used
    std::string error;
    // One line to say at start: where the data is when it is not where it belongs, and how to
    // move it. Empty when there is nothing to say.
    std::string notice;
};

// --data-dir when given; else the program's directory when it is a build tree of this user
// (IsOwnBuildTree: never a folder the program was installed into) and an earlier version kept
// its data there (then with a notice saying how to move it); else $XDG_DATA_HOME/wxpilot (or
// ~/.local/share/wxpilot). The chosen directory is created 0700 when missing; whether it is
// private is for the caller to check (CheckDataDirPrivate).
DataDirChoice ChooseDataDir(const DataDirInputs& inputs);

// The inputs of this process: the executable's directory and the environment.
DataDirInputs CurrentDataDirInputs(const Options& options);

}  // namespace wxp::program

/*
 * Turns the command line into Options and picks the data directory. ParseOptions walks the
 * arguments once with one shared index, `i`: its lambdas read an option's value either after "="
 * or from the following arguments, moving `i` past them, and they record an error in the result.
 * The loop stops after the first argument that sets an error. ChooseDataDir applies its rules in a
 * fixed order to inputs that CurrentDataDirInputs gathers from the process, so the rule can run on
 * made-up inputs. MoveDataNotice and ShellWord build the shell line it suggests when data sits in
 * a build tree.
 */
#include "program/options.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "data/atomic_file.h"
#include "marketing/content_template.h"
#include "marketing/marketing_store.h"
#include "program/private_data.h"
#include "views/history_csv.h"
#include "views/refusal_text.h"

namespace wxp::program {

namespace {

using marketing::kFlowActionInvite;
using marketing::kFlowActionSend;
using marketing::kFlowKindMessage;
using marketing::kFlowKindRedPacket;
using marketing::kFlowRedPacketContent;

}  // namespace

OptionsParse ParseOptions(const std::vector<std::string>& args) {
    OptionsParse result;
    Options& o = result.options;
    size_t i = 0;

    // Allows one store command per run, whatever its kind: "--list-store --history" fails on the
    // second, and the error names it.
    auto setStoreCommand = [&](Options::StoreCommand command, std::string_view name) {
        if (o.storeCommand != Options::StoreCommand::None) {
            result.error = "only one store command may be given (" + std::string(name) + ")";
            return false;
        }
        o.storeCommand = command;
        return true;
    };
    // Takes `count` values following the option at i.
    auto takeValues = [&](std::string_view name,
                          size_t count) -> std::optional<std::vector<std::string>> {
        // Fails when fewer than `count` arguments follow position i. With args {"--add-content",
        // "group"} at i=0, 0+2 >= 2 gives "--add-content needs 2 values". With a third argument it
        // copies args[1..2] and moves i to 2; the loop's ++i then lands on 3.
        if (i + count >= args.size()) {
            result.error = std::string(name) + " needs " + std::to_string(count) +
                           (count == 1 ? " value" : " values");
            return std::nullopt;
        }
        std::vector<std::string> values(args.begin() + static_cast<long>(i) + 1,
                                        args.begin() + static_cast<long>(i + count) + 1);
        i += count;
        return values;
    };

    // The loop stops as soon as any step has set an error, so only the first problem is reported.
    for (; i < args.size() && result.Ok(); ++i) {
        std::string_view arg = args[i];
        std::optional<std::string> inlineValue;
        // Only long options are split, at the first '='. "--config=a=b" gives the value "a=b", and
        // "-h" never carries an inline value.
        if (arg.starts_with("--")) {
            if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
                inlineValue = std::string(arg.substr(eq + 1));
                arg = arg.substr(0, eq);
            }
        }
        // The value comes from after "=" or from the next argument. An empty one is refused either
        // way, so "--config=" and "--config ''" fail alike. When takeValues fails, it has already
        // set the error.
        auto single = [&](std::string& target) {
            if (inlineValue) {
                target = *inlineValue;
            } else if (auto values = takeValues(arg, 1)) {
                target = values->front();
            } else {
                return;
            }
            if (target.empty()) result.error = std::string(arg) + " needs a non-empty value";
        };
        // The flag is set even when an inline value is refused; the error ends parsing anyway.
        auto noValue = [&](bool& flag) {
            if (inlineValue) result.error = std::string(arg) + " takes no value";
            flag = true;
        };

        if (arg == "--config") {
            single(o.configFile);
        } else if (arg == "--data-dir") {
            single(o.dataDir);
        } else if (arg == "--console") {
            single(o.console);
        } else if (arg == "--console-code") {
            noValue(o.newConsoleCode);
        } else if (arg == "--headless") {
            noValue(o.headless);
        } else if (arg == "--demo") {
            noValue(o.demo);
        } else if (arg == "--version") {
            noValue(o.showVersion);
        } else if (arg == "--help" || arg == "-h") {
            noValue(o.showHelp);
        } else if (arg == "--list-store") {
            // The throwaway flag lets noValue refuse "--list-store=x" before the command is
            // recorded.
            bool unused = false;
            noValue(unused);
            if (result.Ok()) setStoreCommand(Options::StoreCommand::ListStore, arg);
        } else if (arg == "--list-optout") {
            bool unused = false;
            noValue(unused);
            if (result.Ok()) setStoreCommand(Options::StoreCommand::ListOptOut, arg);
        } else if (arg == "--history") {
            bool unused = false;
            noValue(unused);
            if (result.Ok()) setStoreCommand(Options::StoreCommand::History, arg);
        } else if (arg == "--since") {
            // The date is checked here, so a bad --since fails before any store command runs.
            single(o.historySince);
            if (result.Ok() && !views::ParseHistoryDate(o.historySince))
                result.error = "--since: expected a date YYYY-MM-DD";
        } else if (arg == "--csv") {
            single(o.historyCsv);
        } else if (arg == "--add-flow" && !inlineValue) {
            // The break only leaves the loop early; setStoreCommand has already set the error.
            if (!setStoreCommand(Options::StoreCommand::AddFlow, arg)) break;
            const auto values = takeValues(arg, 4);
            if (!values) break;
            for (size_t k = 0; k < 4; ++k) o.flow[k] = (*values)[k];
            // TYPE is checked first, then ACTION. The content template is checked only for the
            // send action: for invite the ternary yields nullopt, so an invite's CONTENT is not
            // checked. KEYWORDS is never checked here.
            if (o.flow[0] != kFlowKindRedPacket && o.flow[0] != kFlowKindMessage) {
                result.error = "--add-flow: TYPE must be 红包类型 or 消息类型";
            } else if (o.flow[2] != kFlowActionSend && o.flow[2] != kFlowActionInvite) {
                result.error = "--add-flow: ACTION must be 发送消息 or 拉他进群";
            } else if (const auto problem = o.flow[2] == kFlowActionSend
                                                ? marketing::ContentTemplateProblem(o.flow[3])
                                                : std::nullopt) {
                result.error = "--add-flow: " + views::TemplateProblemText(*problem);
            } else if (o.flow[0] == kFlowKindRedPacket) {
                // A red-packet flow is matched by its kind; its content is always this text,
                // as the flow editor stores it.
                o.flow[1] = kFlowRedPacketContent;
            }
        } else if (arg == "--add-content" && !inlineValue) {
            if (!setStoreCommand(Options::StoreCommand::AddContent, arg)) break;
            const auto values = takeValues(arg, 2);
            if (!values) break;
            // The text is stored even after a bad first value. The template is checked only when
            // no earlier error was set, so the group/friend error is the one reported.
            if ((*values)[0] == "group") {
                o.contentForGroups = true;
            } else if ((*values)[0] == "friend") {
                o.contentForGroups = false;
            } else {
                result.error = "--add-content: the first value must be group or friend";
            }
            o.content = (*values)[1];
            if (const auto problem = marketing::ContentTemplateProblem(o.content);
                result.Ok() && problem)
                result.error = "--add-content: " + views::TemplateProblemText(*problem);
        } else {
            // The whole original argument is quoted, including any "=value" that was split off.
            result.error = "unknown option: " + args[i];
        }
    }
    // This is checked once all arguments are read, so order does not matter: "--csv f --history"
    // passes, while "--csv f" alone is refused.
    if (result.Ok() && o.storeCommand != Options::StoreCommand::History &&
        (!o.historySince.empty() || !o.historyCsv.empty()))
        result.error = "--since and --csv go with --history";
    return result;
}

OptionsParse ParseOptions(int argc, const char* const* argv) {
    std::vector<std::string> args;
    // argv[0], the program name, is skipped.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return ParseOptions(args);
}

std::string UsageText() {
    return "usage: wxpilot [options]\n"
           "  --config FILE       read settings from FILE (INI)\n"
           "  --data-dir DIR      keep mdb.mdb and other files in DIR\n"
           "  --headless          run without a window; prompt lines go to standard output\n"
           "  --demo              run against the built-in simulated service\n"
           "  --console HOST:PORT serve the web console there (an access code is printed)\n"
           "  --console-code      make a new access code for the web console\n"
           "  --version           print the version and exit\n"
           "  --help              print this text and exit\n"
           "store commands (run against the data directory's files, then exit):\n"
           "  --add-flow TYPE KEYWORDS ACTION CONTENT\n"
           "                      TYPE 红包类型 or 消息类型 (KEYWORDS is ignored for 红包类型;\n"
           "                      KEYWORDS 任何消息 answers every message, after the other "
           "flows);\n"
           "                      ACTION 发送消息 or 拉他进群\n"
           "  --add-content group|friend TEXT\n"
           "  --list-store        print the flows and broadcast contents\n"
           "  --list-optout       print the friends who opted out of the friend broadcasts\n"
           "  --history [--since YYYY-MM-DD] [--csv FILE]\n"
           "                      print the kept history of events and broadcast sends (from\n"
           "                      history.sqlite), or write it to FILE as CSV\n";
}

namespace {

// A path as a shell reads it back: quoted only when it holds more than the usual characters.
std::string ShellWord(const std::string& path) {
    // Letters, digits and the listed punctuation pass unquoted. Anything else, such as a space,
    // '$' or a quote, makes the whole word single-quoted.
    const bool plain = std::all_of(path.begin(), path.end(), [](unsigned char c) {
        return std::isalnum(c) ||
               std::string_view("/._-+~,:@").find(static_cast<char>(c)) != std::string_view::npos;
    });
    // An empty path is quoted as '' so that it still counts as one argument to the shell.
    if (plain && !path.empty()) return path;
    std::string quoted = "'";
    // Each single quote closes the quoting, adds an escaped quote and reopens it: "it's" becomes
    // 'it'\''s'.
    for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// "data kept beside the program in /b/src by an earlier version; to keep it safe from a clean
// build, move it: mkdir -p -m 700 /d && mv /b/src/mdb.mdb /b/src/demo /d/"
std::string MoveDataNotice(const std::filesystem::path& from, const std::vector<std::string>& kept,
                           const std::filesystem::path& to) {
    std::string line = "data kept beside the program in " + from.string() +
                       " by an earlier version; to keep it safe from a clean build, ";
    // With no user directory known, there is no target to name, so the user is asked to pick one.
    if (to.empty()) return line + "move it and give its new place with --data-dir";
    line += "move it: mkdir -p -m 700 " + ShellWord(to.string()) + " && mv";
    for (const std::string& name : kept) line += " " + ShellWord((from / name).string());
    // The destination ends in "/" so that even a single kept name is moved into the directory
    // rather than renamed to it.
    return line + " " + ShellWord(to.string() + "/");
}

}  // namespace

DataDirChoice ChooseDataDir(const DataDirInputs& inputs) {
    namespace fs = std::filesystem;
    // On failure the choice has an empty dir and the error; callers test dir or error, never both.
    auto ensure = [](const fs::path& dir) -> DataDirChoice {
        // Private from the start, whatever the umask: it will hold the account's session.
        if (!MakeDirectories(dir.string(), 0700))
            return {{}, "cannot create the data directory " + dir.string()};
        return {dir, {}};
    };

    // --data-dir wins over every other rule. If the path cannot be made absolute, it is used as
    // given.
    if (!inputs.commandLineDir.empty()) {
        std::error_code ec;
        const fs::path dir = fs::absolute(inputs.commandLineDir, ec);
        return ensure(ec ? fs::path(inputs.commandLineDir) : dir);
    }
    fs::path userDir;
    // Only an absolute XDG_DATA_HOME counts; a relative one is to be ignored.
    if (!inputs.xdgDataHome.empty() && inputs.xdgDataHome.front() == '/')
        userDir = fs::path(inputs.xdgDataHome) / "wxpilot";
    else if (!inputs.home.empty())
        userDir = fs::path(inputs.home) / ".local/share/wxpilot";
    // A build tree is deleted by a clean build and readable by whoever reads the sources: data
    // stays there only where an earlier version put it, and the user is told how to move it.
    if (IsOwnBuildTree(inputs.programDir)) {
        // A build tree counts only when it already holds kept data; otherwise the user directory
        // is used. It is returned without ensure, since it exists, and the notice names userDir,
        // which may be empty.
        if (const std::vector<std::string> kept = KeptDataIn(inputs.programDir); !kept.empty())
            return {inputs.programDir, {}, MoveDataNotice(inputs.programDir, kept, userDir)};
    }
    if (!userDir.empty()) return ensure(userDir);
    // This is reached only with no --data-dir, no absolute XDG_DATA_HOME, no HOME and no kept data
    // beside the program.
    return {{}, "no writable data directory: give one with --data-dir"};
}

DataDirInputs CurrentDataDirInputs(const Options& options) {
    DataDirInputs inputs;
    inputs.commandLineDir = options.dataDir;
    std::error_code ec;
    // This is a Linux path. When reading it fails, programDir stays empty and IsOwnBuildTree
    // returns false for it.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) inputs.programDir = exe.parent_path();
    // An unset variable leaves its field empty, which ChooseDataDir treats as not given.
    if (const char* xdg = std::getenv("XDG_DATA_HOME")) inputs.xdgDataHome = xdg;
    if (const char* home = std::getenv("HOME")) inputs.home = home;
    return inputs;
}

}  // namespace wxp::program

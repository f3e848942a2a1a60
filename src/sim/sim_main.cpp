// wxpilot-sim: the simulated web-WeChat service on its own, with a phone driven from the
// terminal, so the program can be tried by hand against it.

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "data/broken_pipes.h"
#include "sim/service.h"

namespace {

// Set by "quit" or a stop signal; main waits for it.
std::mutex quitMutex;
std::condition_variable quitChanged;
// Quit sets this under quitMutex and notifies quitChanged; main waits on that pair.
bool quitting = false;

// The flag is set under the mutex before notifying, so main's predicate wait cannot miss it
// whichever thread calls this. Repeat calls change nothing.
void Quit() {
    std::lock_guard lock(quitMutex);
    quitting = true;
    quitChanged.notify_all();
}

using wxp::sim::Account;
using wxp::sim::Contact;
using wxp::sim::Service;

constexpr const char* kHelp =
    "phone commands:\n"
    "  scan | confirm | cancel | expire      act on the QR code on screen\n"
    "  refuse | allow                        refuse (1203) or allow the next login\n"
    "  friends | groups                      list contacts with their numbers\n"
    "  text <friend> <text>                  a friend sends a text\n"
    "  image <friend>                        a friend sends a picture\n"
    "  redpacket <friend>                    a friend sends a red packet\n"
    "  notice <friend> <text>                another system notice\n"
    "  request [nick] [greeting]             a stranger asks to be a friend\n"
    "  group <group> <member> <text>         a group member writes\n"
    "  own <friend> <text>                   the account writes from another device\n"
    "  signout                               sign the account out on the phone\n"
    "  sent                                  what the program sent\n"
    "  quit\n"
    "<friend>, <group>, <member>: a number from the lists, or a user name.\n";

void Usage() {
    std::cerr << "usage: wxpilot-sim [--ca-file PATH] [--port N] [--poll-hold MS] "
                 "[--sync-hold MS] [--large]\n";
}

// Friends are non-group contacts with verifyFlag 0, and groups are group contacts. Both lists keep
// the account's contact order, so the numbers printed by friends and groups are the ones Resolve
// accepts.
std::vector<const Contact*> Listed(const Account& a, bool groups) {
    std::vector<const Contact*> out;
    for (const auto& c : a.contacts) {
        if (groups ? c.IsGroup() : (!c.IsGroup() && c.verifyFlag == 0)) out.push_back(&c);
    }
    return out;
}

// A list number or a user name; empty when neither.
std::string Resolve(const Service& service, const std::string& word, bool group) {
    // A word starting with '@' is taken as a user name without checking that it exists.
    if (!word.empty() && word[0] == '@') return word;
    // A fresh snapshot is taken on each call, so numbers refer to the contact list as it is now.
    const Account a = service.AccountSnapshot();
    const auto list = Listed(a, group);
    char* end = nullptr;
    const long n = std::strtol(word.c_str(), &end, 10);
    // The whole word must be a decimal number from 1 to the list size. With five friends "3" gives
    // the third, while "0", "6", "3x" or an empty word give the empty string.
    if (end == word.c_str() || *end != '\0' || n < 1 || n > static_cast<long>(list.size())) {
        return {};
    }
    return list[static_cast<std::size_t>(n - 1)]->userName;
}

// Returns what is left of the line with leading spaces removed; tabs and trailing spaces stay.
std::string Rest(std::istringstream& in) {
    std::string rest;
    std::getline(in, rest);
    while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    return rest;
}

void Command(Service& service, const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    auto ok = [](bool done) { std::cout << (done ? "ok" : "not now (wrong state)") << "\n"; };
    // Reads the next word as a contact or group. On failure it prints the reason and returns
    // empty, and each caller then returns without printing ok.
    auto who = [&](bool group) {
        std::string word;
        in >> word;
        const std::string name = Resolve(service, word, group);
        if (name.empty())
            std::cout << "unknown " << (group ? "group" : "contact") << ": " << word << "\n";
        return name;
    };
    if (cmd.empty()) return;
    if (cmd == "help") {
        std::cout << kHelp;
    } else if (cmd == "scan") {
        ok(service.Scan());
    } else if (cmd == "confirm") {
        ok(service.Confirm());
    } else if (cmd == "cancel") {
        ok(service.Cancel());
    } else if (cmd == "expire") {
        ok(service.Expire());
    } else if (cmd == "refuse" || cmd == "allow") {
        // allow is the same call with false. Since it cannot report failure, ok(true) follows.
        service.Refuse(cmd == "refuse");
        ok(true);
    } else if (cmd == "friends" || cmd == "groups") {
        const Account a = service.AccountSnapshot();
        int i = 0;
        for (const Contact* c : Listed(a, cmd == "groups")) {
            std::cout << ++i << "  " << (c->nickName.empty() ? "(no name)" : c->nickName) << "  "
                      << c->userName << "\n";
        }
    } else if (cmd == "text" || cmd == "notice" || cmd == "own") {
        const std::string to = who(false);
        if (to.empty()) return;
        const std::string text = Rest(in);
        if (cmd == "text") service.QueueFriendText(to, text);
        if (cmd == "notice") service.QueueSystemNotice(to, text);
        if (cmd == "own") service.QueueOwnMessage(to, text);
        ok(true);
    } else if (cmd == "image" || cmd == "redpacket") {
        const std::string from = who(false);
        if (from.empty()) return;
        cmd == "image" ? service.QueueFriendImage(from) : service.QueueRedPacket(from);
        ok(true);
    } else if (cmd == "request") {
        wxp::sim::FriendRequest r;
        in >> r.nickName;
        r.greeting = Rest(in);
        std::cout << "asker: " << service.QueueFriendRequest(r) << "\n";
    } else if (cmd == "group") {
        const std::string group = who(true);
        if (group.empty()) return;
        const std::string member = who(false);
        if (member.empty()) return;
        service.QueueGroupText(group, member, Rest(in));
        ok(true);
    } else if (cmd == "signout") {
        service.SignOut();
        ok(true);
    } else if (cmd == "sent") {
        for (const auto& t : service.SentTexts())
            std::cout << "text  -> " << t.to << ": " << t.content << "\n";
        for (const auto& i : service.SentImages())
            std::cout << "image -> " << i.to << ": " << i.bytes.size() << " bytes\n";
        for (const auto& i : service.Invitations())
            std::cout << "invite " << i.invitee << " -> " << i.chatRoom << " (Ret " << i.ret
                      << ")\n";
        for (const auto& v : service.VerifyCalls())
            std::cout << "verify " << v.userName << " (Ret " << v.ret << ")\n";
        for (const auto& r : service.RemarkChanges())
            std::cout << "remark " << r.userName << " = " << r.remarkName << "\n";
    } else if (cmd == "quit" || cmd == "exit") {
        // This only wakes main; the terminal thread keeps reading until the process exits.
        Quit();
    } else {
        std::cout << "unknown command; try help\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    wxp::IgnoreBrokenPipes();
    wxp::sim::ServiceOptions options;
    // The default CA path is a fixed file name in the system temp directory.
    std::string caFile = (std::filesystem::temp_directory_path() / "wxpilot-sim-ca.pem").string();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument as the option's value. An option with no value prints usage
        // and exits with 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--ca-file") {
            caFile = value();
        } else if (arg == "--port") {
            // atoi gives 0 for text that is not a number.
            options.port = std::atoi(value().c_str());
        } else if (arg == "--poll-hold") {
            options.loginPollHold = std::chrono::milliseconds(std::atol(value().c_str()));
        } else if (arg == "--sync-hold") {
            options.syncCheckHold = std::chrono::milliseconds(std::atol(value().c_str()));
        } else if (arg == "--large") {
            options.account = wxp::sim::GenerateAccount(10000, 500);
        } else {
            Usage();
            return 2;
        }
    }

    // Signals go to the sigwait below, not to whichever thread happens to run.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The mask is set on the main thread before the service and the threads below are created, so
    // threads started afterwards inherit it. SIGINT and SIGTERM then stay pending until sigwait
    // takes them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    Service service(options);
    if (!service.Start()) {
        std::cerr << "wxpilot-sim: cannot listen on 127.0.0.1"
                  << (options.port ? ":" + std::to_string(options.port) : std::string()) << "\n";
        return 1;
    }
    if (!service.WriteCaFile(caFile)) {
        std::cerr << "wxpilot-sim: cannot write the CA file " << caFile << "\n";
        return 1;
    }
    std::cout << "; wxpilot-sim is listening on 127.0.0.1:" << service.Port()
              << ". Put these lines into the program's INI file:\n"
              << service.IniSnippet(caFile) << "\n"
              << "Type help for the phone's commands.\n"
              << std::flush;

    std::thread terminal([&service] {
        std::string line;
        // At end of input the loop stops without calling Quit, so the service keeps running until
        // SIGINT or SIGTERM arrives.
        while (std::getline(std::cin, line)) {
            Command(service, line);
            std::cout << std::flush;
        }
    });
    terminal.detach();  // may sit in a read when a signal ends the run
    std::thread signals([&stopSignals] {
        int signal = 0;
        // Either blocked signal ends the run the same way as the quit command.
        if (sigwait(&stopSignals, &signal) == 0) Quit();
    });
    signals.detach();  // may sit in sigwait when "quit" ends the run

    std::unique_lock lock(quitMutex);
    // This is a predicate wait, so a Quit that happened before it is not lost.
    quitChanged.wait(lock, [] { return quitting; });
    // The detached threads may still be blocked when main returns after Stop.
    service.Stop();
    return 0;
}

#include <sys/stat.h>

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QWidget>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>

#include "data/broken_pipes.h"
#include "gui/desktop_app.h"
#include "launch.h"

namespace {

// The socket beside the lock through which a second start asks for the window; the data
// directory is the owner's alone, and so is the socket.
constexpr const char* kRaiseSocketName = "wxpilot.sock";
constexpr int kRaiseWaitMs = 2000;

// Set before the application is made; read once it exists.
QString g_raiseSocket;

// Once the application exists: listens for a second start on the same data directory and
// brings the main window forward (out of the tray too) when one asks.
void ListenForSecondStarts() {
    if (g_raiseSocket.isEmpty()) return;
    auto* server = new QLocalServer(qApp);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Only the lock's holder gets here, so a socket left by a holder that was killed is stale.
    QLocalServer::removeServer(g_raiseSocket);
    if (!server->listen(g_raiseSocket)) return;
    ::chmod(g_raiseSocket.toLocal8Bit().constData(), 0600);
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            // Whatever it sends: being asked is the whole message.
            socket->disconnectFromServer();
            socket->deleteLater();
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (qobject_cast<QMainWindow*>(widget) == nullptr) continue;
                widget->showNormal();
                widget->raise();
                widget->activateWindow();
            }
        }
    });
}
Q_COREAPP_STARTUP_FUNCTION(ListenForSecondStarts)

// Asks the window of the program holding the data directory to come forward; false when none
// answers (a headless holder has no window).
bool AskForTheWindow(const QString& socketName) {
    QLocalSocket socket;
    socket.connectToServer(socketName);
    // Being connected is the whole message: the window answers by closing at once, which may
    // come before anything written here would have gone out.
    return socket.waitForConnected(kRaiseWaitMs);
}

}  // namespace

// The window's program, started by `wxpilot` in its place when a window is wanted. Run on its
// own it behaves as `wxpilot` does, window or not.
int main(int argc, char** argv) {
    wxp::IgnoreBrokenPipes();
    using namespace wxp::launch;
    const CommandLine command = ReadCommandLine(argc, argv);
    if (command.exitCode) return *command.exitCode;

    const bool window = WantsWindow(command.options);
    const std::unique_ptr<wxp::program::DataDirLock> lock = LockDataDir(command);
    const std::filesystem::path lockDir =
        command.options.demo ? command.dataDir / wxp::program::kDemoDirName : command.dataDir;
    const QString socketName = QString::fromStdString((lockDir / kRaiseSocketName).string());
    if (!lock->Held()) {
        if (!window || !lock->Error().empty() || !AskForTheWindow(socketName)) return 1;
        std::cerr << "wxpilot: its window was brought to the front\n";
        return 0;
    }
    Preparation preparation = Prepare(command);
    if (!preparation.prepared) return preparation.exitCode;
    std::optional<Prepared>& prepared = preparation.prepared;
    if (!window) return RunHeadless(std::move(*prepared));
    EnsureRuntimeDir(command.dataDir);
    g_raiseSocket = socketName;
    return wxp::gui::RunDesktop(argc, argv, std::move(prepared->setup), prepared->demo.get());
}

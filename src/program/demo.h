#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data/clock.h"
#include "data/worker_thread.h"
#include "program/config.h"
#include "program/program.h"

namespace wxp::sim {
class Service;
}

namespace wxp::program {

// The demo keeps everything of its own below the data directory, never beside the real store.
inline constexpr std::string_view kDemoDirName = "demo";
inline constexpr std::string_view kDemoCaFileName = "sim-ca.pem";
inline constexpr std::string_view kDemoPictureName = "demo-picture.jpg";
inline constexpr std::string_view kDemoTitleSuffix = "（演示）";

// The scripted messages of the headless phone; the seeded flows answer the first three.
inline constexpr std::string_view kDemoPriceQuestion = "你好，这款连衣裙多少钱？";
inline constexpr std::string_view kDemoPriceAnswer = "您好！本店商品统一价 99 元，满两件包邮。";
inline constexpr std::string_view kDemoPictureQuestion = "可以发张实拍图看看吗？";
inline constexpr std::string_view kDemoInviteQuestion = "有福利群吗？我想进群";

// Pauses of the headless phone. None is 2 s, the engine's pass pause, so that a test can count
// engine passes on its clock.
struct DemoPacing {
    std::chrono::milliseconds beforeScan{3000};
    std::chrono::milliseconds beforeConfirm{1500};
    std::chrono::milliseconds betweenEvents{2500};
};

// Writes the demo's sample flows and broadcast contents into a store file that does not exist
// yet; an existing store keeps the user's edits from earlier demo runs. False when the store
// existed already or could not be written.
bool SeedDemoStore(const std::filesystem::path& demoDir, const std::filesystem::path& picture);

// The demo mode, front-end neutral: the simulated service in this process with the demo
// account, the demo's own data directory (CA file of this run, a sample picture, a store seeded
// on first run), the program's setup pointing at both, and the headless phone's script.
class Demo {
  public:
    // `dataDir`: the program's data directory; the demo works in <dataDir>/demo. A
    // `hold` below the service's defaults shortens its long polls (tests).
    explicit Demo(std::filesystem::path dataDir,
                  std::chrono::milliseconds hold = std::chrono::milliseconds(25000));
    // Stops the script, then the service.
    ~Demo();
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    // Starts the service and prepares the demo directory. Empty on success, else what failed.
    // A session kept by an earlier demo run is removed: its service is gone with that run.
    std::string Prepare();

    // `base` (the user's configuration, for its marketing settings) pointed at the service:
    // its endpoints, its CA as the one extra trusted CA, no proxy (loopback must not go out),
    // and the demo directory as the data directory. When Prepare removed a kept session, the
    // program starts by saying so (notice::DemoRestarted) instead of
    // showing a connection error.
    ProgramSetup Setup(Config base) const;

    sim::Service& Service() { return *service_; }
    const std::filesystem::path& Dir() const { return dir_; }
    std::filesystem::path PicturePath() const { return dir_ / kDemoPictureName; }

    // The headless phone on its own thread: scans and confirms the newest QR code after a few
    // seconds, and once signed in plays a short script (a friend request, keyword messages, a
    // picture, a red packet). Each step is reported through `report` (from the script's
    // thread). Waits go through `clock`. Returns at once; a second call does nothing.
    void StartScript(Clock& clock, std::function<void(std::string_view)> report,
                     DemoPacing pacing = {});
    // Ends the script promptly; waits for its thread.
    void StopScript();
    // True once the script has played every event.
    bool ScriptDone() const { return scriptDone_; }

  private:
    void RunScript(std::stop_token stop, Clock& clock,
                   const std::function<void(std::string_view)>& report, DemoPacing pacing);
    bool WaitForService(std::stop_token stop, const std::function<bool()>& condition);

    const std::filesystem::path dir_;
    std::unique_ptr<sim::Service> service_;
    std::optional<WorkerThread> script_;
    std::atomic<bool> scriptDone_{false};
    // Set by Prepare, cleared by the Setup that passes the line on: one start says it.
    mutable bool restartNotePending_ = false;
};

}  // namespace wxp::program

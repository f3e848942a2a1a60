/*
 * Runs a demonstration against a simulated service inside this process. The constructor configures
 * the service, Prepare starts it and readies the demo directory, and Setup points a program's
 * config at the service's endpoints and CA. StartScript then plays a phone's part on a thread of
 * its own. The removed-session notice reaches Setup only through the flag that Prepare sets, so
 * Prepare comes first. The script waits for a QR code or a sign-in, scans and confirms if needed,
 * then queues six events a few moments apart.
 */
#include "program/demo.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <utility>

#include "data/atomic_file.h"
#include "marketing/marketing_store.h"
#include "program/session_keeper.h"
#include "sim/account.h"
#include "sim/images.h"
#include "sim/service.h"

namespace wxp::program {

namespace {

using namespace std::chrono_literals;
using domain::BroadcastList;
using marketing::FlowRecord;

// Written atomically and readable by the owner only.
bool WriteWholeFile(const std::filesystem::path& file, std::string_view bytes) {
    return WriteFileAtomically(file.string(), bytes, 0600);
}

}  // namespace

// Seeds only a store this call creates: for any other open status it returns false and leaves the
// existing file untouched, so later runs keep edits made to the demo's flows and contents.
bool SeedDemoStore(const std::filesystem::path& demoDir, const std::filesystem::path& picture) {
    marketing::MarketingStore store;
    if (store.Open(demoDir / marketing::kStoreFileName) !=
        marketing::MarketingStore::OpenStatus::Created)
        return false;
    // The picture is referred to by a content string built from a fixed prefix and the file's
    // path.
    const std::string pictureContent = "[图片]" + picture.string();
    using namespace marketing;
    const std::string message(kFlowKindMessage), redPacket(kFlowKindRedPacket);
    const std::string send(kFlowActionSend), invite(kFlowActionInvite);
    const FlowRecord flows[] = {
        {message, "价格|多少钱|怎么卖", send, std::string(kDemoPriceAnswer)},
        {message, "实拍|照片", send, pictureContent},
        {redPacket, std::string(kFlowRedPacketContent), send, "谢谢老板的红包！祝您生意兴隆！"},
        {message, "进群|福利", invite, "老客户福利群"},
    };
    bool ok = true;
    // The call comes before && ok, so every flow is still added after an earlier one fails.
    for (const FlowRecord& flow : flows) ok = store.AddFlow(flow) && ok;
    ok = store.AddContent(BroadcastList::Group, "新品上架！夏季连衣裙限时八折，私聊了解详情。") &&
         ok;
    ok = store.AddContent(BroadcastList::Group, pictureContent) && ok;
    ok =
        store.AddContent(BroadcastList::Friend, "您好，本周老客户专享优惠，回复“价格”了解详情。") &&
        ok;
    return ok;
}

Demo::Demo(std::filesystem::path dataDir, std::chrono::milliseconds hold)
    : dir_(std::move(dataDir) / kDemoDirName) {
    sim::ServiceOptions options;
    options.account = sim::DemoAccount();
    // The given hold can only shorten the service's long-poll holds, never lengthen them.
    if (hold < options.loginPollHold) options.loginPollHold = hold;
    if (hold < options.syncCheckHold) options.syncCheckHold = hold;
    service_ = std::make_unique<sim::Service>(std::move(options));
}

Demo::~Demo() {
    StopScript();
    service_->Stop();
}

std::string Demo::Prepare() {
    if (!MakeDirectories(dir_.string(), 0700)) return "cannot create " + dir_.string();
    // The service's threads must never take a stop signal meant for the program (whose
    // default action would end the process mid-write): they inherit this thread's mask.
    sigset_t stopSignals, previous;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The block is applied only while Start creates the service's threads; the previous mask is
    // restored right after.
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
    const bool started = service_->Start();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!started) return "the simulated service could not start";
    // The service lives and dies with this process, on new ports with a new CA: a session an
    // earlier run kept names hosts that no longer answer, and trying it would only show a
    // connection error before the QR code. Removed, the start says plainly what happened.
    std::error_code error;
    const std::filesystem::path kept = dir_ / kSessionFileName;
    // The error_code overloads report failures instead of throwing.
    if (std::filesystem::exists(kept, error)) {
        std::filesystem::remove(kept, error);
        if (error) return "cannot remove " + kept.string() + ": " + error.message();
        restartNotePending_ = true;
    }
    // A new CA every run; the file only tells this process's network layer whom to trust.
    const std::filesystem::path caFile = dir_ / kDemoCaFileName;
    if (!service_->WriteCaFile(caFile.string())) return "cannot write " + caFile.string();
    // The picture is written only when it is missing, so one from an earlier run is reused.
    if (!std::filesystem::exists(PicturePath()) &&
        !WriteWholeFile(PicturePath(), sim::AvatarJpeg("wxpilot demo")))
        return "cannot write " + PicturePath().string();
    // The result is ignored: on every run after the first the store already exists, and
    // SeedDemoStore returns false then.
    SeedDemoStore(dir_, PicturePath());
    return {};
}

ProgramSetup Demo::Setup(Config base) const {
    const sim::EndpointSettings endpoints = service_->Settings();
    base.loginHost = endpoints.loginHost;
    base.qrImageHost = endpoints.qrImageHost;
    base.defaultWebHost = endpoints.defaultWebHost;
    base.pushHostPrefix = endpoints.pushHostPrefix;
    base.fileHostPrefix = endpoints.fileHostPrefix;
    base.caFile = (dir_ / kDemoCaFileName).string();
    base.proxy.clear();
    base.appTitle += kDemoTitleSuffix;
    ProgramSetup setup{std::move(base), dir_};
    // exchange reads the flag and clears it, so only the first Setup after a removal carries the
    // notice.
    if (std::exchange(restartNotePending_, false))
        setup.startNotice = domain::notice::DemoRestarted{};
    return setup;
}

void Demo::StartScript(Clock& clock, std::function<void(std::string_view)> report,
                       DemoPacing pacing) {
    // A second call while a script is running does nothing.
    if (script_) return;
    // clock is captured by reference and must outlive the thread; report is moved into the
    // thread's function.
    script_.emplace("demo-phone",
                    [this, &clock, report = std::move(report), pacing](std::stop_token stop) {
                        RunScript(stop, clock, report, pacing);
                    });
    script_->Wake();
}

void Demo::StopScript() {
    // Stops and joins the thread; a later StartScript plays the script anew.
    script_.reset();
}

// The service's own waits are in real time; short slices keep a stop prompt.
bool Demo::WaitForService(std::stop_token stop, const std::function<bool()>& condition) {
    while (!stop.stop_requested()) {
        // Each slice lasts at most 100 ms, so a requested stop is noticed within about that time.
        if (service_->WaitFor(condition, 100ms)) return true;
    }
    return false;
}

void Demo::RunScript(std::stop_token stop, Clock& clock,
                     const std::function<void(std::string_view)>& report, DemoPacing pacing) {
    namespace sample = sim::sample;
    auto say = [&](std::string_view line) {
        if (report) report(line);
    };
    // A kept session of this service comes back by itself; a push login only needs the
    // confirmation.
    if (!WaitForService(
            stop, [this] { return !service_->CurrentUuid().empty() || service_->SignedIn(); }))
        return;
    if (!service_->SignedIn()) {
        if (!clock.SleepFor(pacing.beforeScan, stop)) return;
        // With a push login pending, the scan is skipped and only the confirmation is sent.
        const bool pushed = service_->PushPending();
        if (!pushed && service_->Scan()) say("模拟手机：扫描了二维码");
        if (!clock.SleepFor(pacing.beforeConfirm, stop)) return;
        if (service_->Confirm()) say(pushed ? "模拟手机：确认登录（推送）" : "模拟手机：确认登录");
    }
    if (!WaitForService(stop, [this] { return service_->SignedIn(); })) return;

    const std::string lin(sample::kFriendLin), tom(sample::kFriendTom), zhou(sample::kFriendZhou),
        wang(sample::kFriendWang);
    // Each step queues one event on the service and reports it in a line.
    const std::function<void()> steps[] = {
        [&] {
            sim::FriendRequest request;
            request.nickName = "新客户 小李";
            request.greeting = "我是从朋友圈看到的，想了解一下";
            service_->QueueFriendRequest(request);
            say("模拟手机：新客户 小李 申请加好友");
        },
        [&] {
            service_->QueueFriendText(lin, std::string(kDemoPriceQuestion));
            say("模拟手机：林小雨 发来消息：" + std::string(kDemoPriceQuestion));
        },
        [&] {
            service_->QueueFriendImage(tom);
            say("模拟手机：Tom Lee 发来一张图片");
        },
        [&] {
            service_->QueueFriendText(tom, std::string(kDemoPictureQuestion));
            say("模拟手机：Tom Lee 发来消息：" + std::string(kDemoPictureQuestion));
        },
        [&] {
            service_->QueueRedPacket(zhou);
            say("模拟手机：老周 发来一个红包");
        },
        [&] {
            service_->QueueFriendText(wang, std::string(kDemoInviteQuestion));
            say("模拟手机：王　芳 发来消息：" + std::string(kDemoInviteQuestion));
        },
    };
    for (const auto& step : steps) {
        // SleepFor returning false means a stop was requested; the script then ends without being
        // marked done.
        if (!clock.SleepFor(pacing.betweenEvents, stop)) return;
        step();
    }
    // Set only after all six steps have run.
    scriptDone_ = true;
    say("模拟手机：演示脚本已播放完毕，按 Ctrl-C 结束");
}

}  // namespace wxp::program

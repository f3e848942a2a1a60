// Contact loading of a large account, from the webwxgetcontact reply text as the request holds
// it (the moment the reply has ended) to filled friend and group lists: the one-pass read of
// the reply and the sorting into the lists, beside nlohmann-json merely parsing the same text
// into a tree and, when the build found it, simdjson parsing and walking it (the anchor: the
// fastest a reader of this text can be). The reply comes from the simulated service's
// generated account, fetched once over loopback before timing; the timed part has no network.
//
// Sizes: 1,000 friends with 50 groups and 10,000 friends with 500 groups, to show the growth.
// Each loading run also reports "json_ms" (nlohmann's parse of the same text, timed in the same
// process right after) and "ratio" (loading time / that parse time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#ifdef WXP_BENCH_SIMDJSON
#include <simdjson.h>
#endif

#include "net/http_request.h"
#include "net/network_settings.h"
#include "runtime/runtime.h"
#include "sim/service.h"
#include "support/test_clocks.h"
#include "wechat/contacts.h"
#include "wechat/login.h"
#include "wechat/request_builder.h"
#include "wechat/session_init.h"
#include "wechat/wechat_context.h"

namespace {

using namespace std::chrono_literals;
using wxp::wechat::WeChatContext;

// Everything a contact routine works with, minus the network.
struct World {
    wxp::wechat::WebSession session;
    wxp::test::InstantClock clock;
    wxp::domain::Model model;
    wxp::runtime::Workers workers{clock};
    wxp::runtime::Runtime runtime{clock, model, workers};
    WeChatContext ctx;

    explicit World(wxp::wechat::Endpoints endpoints = {}) : ctx{session, endpoints, runtime} {}
    ~World() { workers.Shutdown(std::chrono::steady_clock::now() + 5s); }
};

// Signs a generated account in at the simulated service and returns its raw contact reply.
std::string FetchContactReply(int friends, int groups) {
    wxp::sim::ServiceOptions options;
    options.account = wxp::sim::GenerateAccount(friends, groups);
    options.loginPollHold = 0ms;
    wxp::sim::Service service(options);
    if (!service.Start()) return {};
    wxp::net::SetNetworkSettings({.extraCaFile = {}, .extraCaPem = service.CaPem(), .proxy = {}});

    const wxp::sim::EndpointSettings s = service.Settings();
    World world({s.loginHost, s.qrImageHost, s.defaultWebHost, s.pushHostPrefix, s.fileHostPrefix});
    wxp::wechat::RequestQrCode(world.ctx);
    if (!service.Scan() || !service.Confirm()) return {};
    if (!wxp::wechat::WaitForConfirmation(world.ctx)) return {};
    std::string nick;
    std::string head;
    if (!wxp::wechat::InitSession(world.ctx, nick, head)) return {};

    wxp::net::HttpRequest request(world.session.Transfers());
    wxp::wechat::SendWire(request, wxp::wechat::RequestBuilder(world.ctx).Contacts());
    return request.ResponseText();
}

const std::string& Reply(int friends) {
    static std::map<int, std::string> replies;
    std::string& reply = replies[friends];
    if (reply.empty()) reply = FetchContactReply(friends, friends / 20);
    return reply;
}

double ParseMilliseconds(const std::string& text, int rounds) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        auto value = nlohmann::json::parse(text, nullptr, false);
        benchmark::DoNotOptimize(value.is_discarded());
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return took.count() / rounds;
}

void BM_ContactLoading(benchmark::State& state) {
    const std::string& reply = Reply(static_cast<int>(state.range(0)));
    if (reply.empty()) {
        state.SkipWithError("the simulated service gave no contact reply");
        return;
    }
    World world;
    double loadingMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.model.friends.Clear();
        world.model.groups.Clear();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        wxp::wechat::ContactReply read = wxp::wechat::ReadContactList(reply);
        wxp::wechat::FillContactLists(world.ctx, std::move(read.contacts));
        loadingMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
    }
    loadingMs /= static_cast<double>(state.iterations());
    const double jsonMs = ParseMilliseconds(reply, 5);
    state.counters["friends"] = static_cast<double>(world.model.friends.Count());
    state.counters["groups"] = static_cast<double>(world.model.groups.Count());
    state.counters["reply_MB"] = static_cast<double>(reply.size()) / 1e6;
    state.counters["json_ms"] = jsonMs;
    state.counters["ratio"] = loadingMs / jsonMs;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

void BM_JsonParseOfTheSameReply(benchmark::State& state) {
    const std::string& reply = Reply(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto value = nlohmann::json::parse(reply, nullptr, false);
        benchmark::DoNotOptimize(value.is_discarded());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

#ifdef WXP_BENCH_SIMDJSON
// The anchor: simdjson's on-demand parser walking every entry of the list and taking the same
// members the lists are made of.
void BM_SimdjsonWalkOfTheSameReply(benchmark::State& state) {
    const std::string& text = Reply(static_cast<int>(state.range(0)));
    const simdjson::padded_string padded(text);
    simdjson::ondemand::parser parser;
    std::size_t entries = 0;
    for (auto _ : state) {
        entries = 0;
        std::size_t bytes = 0;
        simdjson::ondemand::document doc = parser.iterate(padded);
        for (simdjson::ondemand::object entry : doc["MemberList"].get_array()) {
            for (auto field : entry) {
                const std::string_view key = field.unescaped_key().value();
                if (key == "UserName" || key == "NickName" || key == "HeadImgUrl" ||
                    key == "RemarkName") {
                    bytes += std::string_view(field.value().get_string()).size();
                } else if (key == "VerifyFlag") {
                    bytes += static_cast<std::size_t>(field.value().get_int64().value());
                }
            }
            ++entries;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SimdjsonWalkOfTheSameReply)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_ContactLoading)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParseOfTheSameReply)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

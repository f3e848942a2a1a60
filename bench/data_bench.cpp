// Cutting contact lists and reading/writing JSON replies, each beside nlohmann-json's own
// parse of the same text as the baseline, at three sizes to show linear growth.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "data/json_document.h"
#include "data/text.h"

namespace {

// A webwxgetcontact-like reply of about `bytes` bytes: many contact objects with nested
// member lists, Chinese nick names, emoji spans and escaped text.
std::string ContactReply(size_t bytes) {
    std::string text =
        "{\n\"BaseResponse\": {\n\"Ret\": 0,\n\"ErrMsg\": \"\"\n}\n,\"MemberCount\": "
        "0,\n\"MemberList\": [";
    // Objects are added until the text reaches `bytes`, so it ends up to one object longer than
    // asked; a `bytes` smaller than the opening gives a list with no objects.
    for (int i = 0; text.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        // A comma goes before every object but the first, which keeps the array valid JSON.
        if (i) text += ",";
        // Every 20th object (i = 0, 20, 40, …) gets a UserName starting with "@@". The index n
        // appended to several values keeps each object distinct.
        text +=
            "{\n\"Uin\": 0,\n\"UserName\": \"@" + std::string(i % 20 == 0 ? "@" : "") +
            "0f3c9a1b2d4e5f60718293a4b5c6d7e8" + n +
            "\",\n\"NickName\": \"张三 <span class=\\\"emoji emoji1f604\\\"></span> 号" + n +
            "\",\n\"HeadImgUrl\": \"/cgi-bin/mmwebwx-bin/webwxgeticon?seq=6" + n +
            "&username=@0f3c9a&skey=@crypt_ab12\",\n\"ContactFlag\": 3,\n\"MemberCount\": 0,"
            "\n\"MemberList\": [],\n\"RemarkName\": \"\",\n\"HideInputBarFlag\": 0,\n\"Sex\": 1,"
            "\n\"Signature\": \"天天向上 / day by day\",\n\"VerifyFlag\": 0,\n\"OwnerUin\": 0,"
            "\n\"PYInitial\": \"ZS\",\n\"PYQuanPin\": \"zhangsan\",\n\"StarFriend\": 0,"
            "\n\"AppAccountFlag\": 0,\n\"Statues\": 0,\n\"AttrStatus\": 33656933,"
            "\n\"Province\": \"广东\",\n\"City\": \"深圳\",\n\"Alias\": \"\",\n\"SnsFlag\": 17,"
            "\n\"UniFriend\": 0,\n\"DisplayName\": \"\",\n\"ChatRoomId\": 0,\n\"KeyWord\": \"\","
            "\n\"EncryChatRoomId\": \"\",\n\"IsOwner\": 0\n}";
    }
    text += "],\n\"Seq\": 0\n}";
    return text;
}

// Benchmark arguments are in KB. For example, Arg(2560) asks for 2560 * 1024 = 2,621,440 bytes.
constexpr size_t kKB = 1024;

void BM_ExtractAllBetween(benchmark::State& state) {
    const std::string text = ContactReply(static_cast<size_t>(state.range(0)) * kKB);
    size_t pieces = 0;
    for (auto _ : state) {
        auto list = wxp::ExtractAllBetween(text, ",{", "EncryChatRoomId");
        // Keeps the last round's count so it can be reported as a counter after the loop.
        pieces = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["pieces"] = static_cast<double>(pieces);
    // The byte rate uses the generated text's real size, which can be a little above the requested
    // size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_NlohmannParseContacts(benchmark::State& state) {
    const std::string text = ContactReply(static_cast<size_t>(state.range(0)) * kKB);
    for (auto _ : state) {
        // With no callback and exceptions turned off, bad input gives a discarded value rather
        // than a throw. Reading is_discarded keeps the parse from being optimized away.
        auto value = nlohmann::json::parse(text, nullptr, false);
        benchmark::DoNotOptimize(value.is_discarded());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_JsonDocumentParseToText(benchmark::State& state) {
    const std::string text = ContactReply(static_cast<size_t>(state.range(0)) * kKB);
    size_t written = 0;
    for (auto _ : state) {
        wxp::JsonDocument doc;
        benchmark::DoNotOptimize(doc.Parse(text));
        // Writing the text back out is part of the timed round. Its length is reported as
        // "written".
        written = doc.ToText().size();
    }
    state.counters["written"] = static_cast<double>(written);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_JsonDocumentParse(benchmark::State& state) {
    const std::string text = ContactReply(static_cast<size_t>(state.range(0)) * kKB);
    for (auto _ : state) {
        wxp::JsonDocument doc;
        benchmark::DoNotOptimize(doc.Parse(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_NlohmannParseReply(benchmark::State& state) {
    const std::string text = ContactReply(static_cast<size_t>(state.range(0)) * kKB);
    for (auto _ : state) {
        // ordered_json keeps members in text order, so this is the baseline for the JsonDocument
        // runs at the same sizes.
        auto value = nlohmann::ordered_json::parse(text, nullptr, false);
        benchmark::DoNotOptimize(value.is_discarded());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Sizes in KB: about 2.5, 5 and 10 MB of contact list; 1.25, 2.5 and 5 MB of reply.
BENCHMARK(BM_ExtractAllBetween)->Arg(2560)->Arg(5120)->Arg(10240)->Unit(benchmark::kMillisecond);
// Uses the same sizes as BM_ExtractAllBetween, so both report on identical texts.
BENCHMARK(BM_NlohmannParseContacts)
    ->Arg(2560)
    ->Arg(5120)
    ->Arg(10240)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonDocumentParseToText)
    ->Arg(1280)
    ->Arg(2560)
    ->Arg(5120)
    ->Unit(benchmark::kMillisecond);
// Uses the same sizes as the parse-and-write run, so the gap between the two is the cost of
// ToText.
BENCHMARK(BM_JsonDocumentParse)->Arg(1280)->Arg(2560)->Arg(5120)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParseReply)->Arg(1280)->Arg(2560)->Arg(5120)->Unit(benchmark::kMillisecond);

}  // namespace

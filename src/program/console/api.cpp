/*
 * Turns the model into JSON for the console's pages and applies the changes they POST. Act parses
 * the body and hands it by `what` to an ActOn helper, which calls the same list commands and model
 * setters the other front ends use; a refusal becomes 400 with the views' words. Every reply body
 * goes through Dump. Any nlohmann::json exception while reading a request, from at(), get(),
 * value() or IndexIn, ends in Act's catch as 400.
 */
#include "program/console/api.h"

#include <nlohmann/json.hpp>

#include "domain/flows.h"
#include "marketing/content_template.h"
#include "marketing/typed_flows.h"
#include "program/console/feed.h"
#include "program/program.h"
#include "views/broadcast_progress_text.h"
#include "views/flow_text.h"
#include "views/notice_text.h"
#include "views/refusal_text.h"

namespace wxp::program::console {
namespace {

using domain::BroadcastList;
using nlohmann::json;

// Compact output; the replace handler writes invalid UTF-8 as U+FFFD instead of throwing, so a bad
// name in the model cannot make the reply fail.
std::string Dump(const json& value) {
    return InertJson(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Strips every trailing CR and LF, e.g. "text\r\n" becomes "text", so a notice line can serve as a
// refusal's words.
std::string WithoutLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

Reply Refused(std::string words) {
    return {400, Dump({{"error", std::move(words)}})};
}

Reply Done() {
    return {200, Dump({{"ok", true}})};
}

// The refusal is checked first; a result with storeFailed set still answers 400, with the
// store-failure notice's words.
Reply Edited(const marketing::EditResult& result) {
    if (result.refusal != domain::Refusal::None)
        return Refused(std::string(views::RefusalText(result.refusal)));
    if (result.storeFailed)
        return Refused(WithoutLineEnd(views::NoticeLine(domain::notice::StoreWriteFailed{})));
    return Done();
}

// The return after the switch covers a value outside the enumerators, which the page then reads as
// signed out.
std::string_view SessionName(domain::SessionState state) {
    switch (state) {
        case domain::SessionState::SignedOut:
            return "signedOut";
        case domain::SessionState::Resuming:
            return "resuming";
        case domain::SessionState::SignedIn:
            return "signedIn";
    }
    return "signedOut";
}

std::string_view AnsweringName(domain::AnsweringState state) {
    switch (state) {
        case domain::AnsweringState::Off:
            return "off";
        case domain::AnsweringState::Running:
            return "running";
        case domain::AnsweringState::Held:
            return "held";
    }
    return "off";
}

// Off gives "未开启"; on with no progress in the feed yet gives the waiting text; otherwise the
// progress is written against the clock's current time.
std::string BroadcastLine(Program& program, const Feed& feed, BroadcastList list) {
    if (!program.Model().running.IsOn(domain::WorkOf(list))) return "未开启";
    const auto progress = feed.Progress(list);
    if (!progress) return "已开启，等待开始";
    return views::ProgressText(*progress, program.GetClock().Now());
}

// An index from the body, checked against nothing: the lists refuse one out of range.
std::size_t IndexIn(const json& body, const char* key) {
    const json& value = body.at(key);
    // Refuses 2.5 (not an integer) and -1 before get<size_t>, so a negative never turns into a
    // huge index; the type_error reaches Act's catch as 400.
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0)
        throw json::type_error::create(302, std::string(key) + " is not an index", &value);
    return value.get<std::size_t>();
}

// A flow from the four texts the flow list shows: what sets it off, the keywords ("任何消息"
// for the catch-all), what it does and with what.
std::optional<domain::Flow> FlowFrom(const json& body, std::string& refusal) {
    const std::string trigger = body.value("trigger", "");
    const std::string keywords = body.value("keywords", "");
    const std::string action = body.value("action", "");
    const std::string value = body.value("value", "");
    // value() gives "" for a missing key, which fails these checks; a present key of another type
    // throws instead.
    if (trigger != marketing::kFlowKindMessage && trigger != marketing::kFlowKindRedPacket) {
        refusal = "类型须是消息类型或红包类型";
        return std::nullopt;
    }
    if (action != views::kSendActionText && action != views::kInviteActionText) {
        refusal = "动作须是发送消息或拉他进群";
        return std::nullopt;
    }
    // Only a send action's value is a message template; an invite's value is passed on unchecked
    // here.
    if (action == views::kSendActionText) {
        if (const auto problem = marketing::ContentTemplateProblem(value)) {
            refusal = views::TemplateProblemText(*problem);
            return std::nullopt;
        }
    }
    const bool redPacket = trigger == marketing::kFlowKindRedPacket;
    // A red-packet flow is built with the fixed red-packet content; a message flow is built with
    // "x" as its keyword cell, and every keyword field that sets is reset just below.
    domain::Flow flow = marketing::FlowOf(
        {trigger, redPacket ? std::string(marketing::kFlowRedPacketContent) : "x", action, value});
    // Red-packet flows ignore the keywords text. For message flows the catch-all text sets
    // catchAll with no keywords; any other text goes to SetKeywordsFromText.
    if (!redPacket) {
        flow.catchAll = keywords == views::kCatchAllText;
        flow.keywords.clear();
        flow.keywordList = false;
        if (!flow.catchAll) views::SetKeywordsFromText(flow, keywords);
    }
    return flow;
}

// add and replace build and check the whole flow first, so a bad flow is refused before replace
// reads its index; index range is left to the list commands.
Reply ActOnFlows(Program& program, const json& body) {
    marketing::ListCommands& lists = program.Lists();
    const std::string op = body.value("op", "");
    if (op == "delete") return Edited(lists.RemoveFlow(IndexIn(body, "index")));
    if (op == "move") return Edited(lists.MoveFlow(IndexIn(body, "from"), IndexIn(body, "to")));
    if (op == "add" || op == "replace") {
        std::string refusal;
        auto flow = FlowFrom(body, refusal);
        if (!flow) return Refused(refusal);
        return Edited(op == "add" ? lists.AddFlow(std::move(*flow))
                                  : lists.ReplaceFlow(IndexIn(body, "index"), std::move(*flow)));
    }
    return Refused("未知操作");
}

// Only text contents are added here, after the same template check a send flow gets.
Reply ActOnContents(Program& program, BroadcastList list, const json& body) {
    marketing::ListCommands& lists = program.Lists();
    const std::string op = body.value("op", "");
    if (op == "delete") return Edited(lists.RemoveContent(list, IndexIn(body, "index")));
    if (op == "move")
        return Edited(lists.MoveContent(list, IndexIn(body, "from"), IndexIn(body, "to")));
    if (op == "add") {
        const std::string text = body.value("text", "");
        if (const auto problem = marketing::ContentTemplateProblem(text))
            return Refused(views::TemplateProblemText(*problem));
        return Edited(lists.AddContent(list, domain::Content::Text(text)));
    }
    return Refused("未知操作");
}

// Ticks are set on the model's contact list directly, not through the list commands. "set" needs a
// boolean "ticked" and is refused when SetTicked reports no such index.
Reply ActOnTicks(Program& program, BroadcastList list, const json& body) {
    domain::ContactList& contacts = program.Model().Contacts(list);
    const std::string op = body.value("op", "");
    if (op == "all") {
        contacts.TickAll();
    } else if (op == "none") {
        for (const std::size_t index : contacts.TickedIndices()) contacts.SetTicked(index, false);
    } else if (op == "set") {
        if (!contacts.SetTicked(IndexIn(body, "index"), body.at("ticked").get<bool>()))
            return Refused(std::string(views::RefusalText(domain::Refusal::NoSuchIndex)));
    } else {
        return Refused("未知操作");
    }
    return Done();
}

// "interval" and "rounds" are each optional and sent as strings, parsed for this list's setting.
// They are applied in that order and the first refused one returns, so an accepted interval stays
// set when rounds is refused; an empty body changes nothing.
Reply ActOnSettings(Program& program, BroadcastList list, const json& body) {
    const bool group = list == BroadcastList::Group;
    const std::pair<const char*, domain::Setting> keys[] = {
        {"interval", group ? domain::Setting::GroupInterval : domain::Setting::FriendInterval},
        {"rounds", group ? domain::Setting::GroupRounds : domain::Setting::FriendRounds}};
    for (const auto& [key, setting] : keys) {
        if (!body.contains(key)) continue;
        const std::string text = body.at(key).get<std::string>();
        const auto value = domain::ParseSetting(setting, text);
        if (!value || !program.Model().settings.Set(setting, *value))
            return Refused(
                WithoutLineEnd(views::NoticeLine(domain::notice::SettingRefused{setting, text})));
    }
    return Done();
}

// A refused greeting returns at once, so autoAccept from the same body is not applied.
Reply ActOnAnswering(Program& program, const json& body) {
    domain::AnsweringSettings& answering = program.Model().answering;
    if (body.contains("greeting")) {
        const domain::Refusal refusal =
            answering.SetGreeting(body.at("greeting").get<std::string>());
        if (refusal != domain::Refusal::None)
            return Refused(std::string(views::RefusalText(refusal)));
    }
    if (body.contains("autoAccept")) answering.SetAutoAccept(body.at("autoAccept").get<bool>());
    return Done();
}

// A missing or non-boolean "on" throws, so the request is refused 400 before `work` is looked at.
Reply ActOnWork(Program& program, const json& body) {
    const std::string work = body.value("work", "");
    const bool on = body.at("on").get<bool>();
    if (work == "answering") {
        on ? program.StartAutoReply() : program.StopAutoReply();
    } else if (work == "group") {
        program.SetGroupBroadcast(on);
    } else if (work == "friend") {
        program.SetFriendBroadcast(on);
    } else {
        return Refused("未知的工作");
    }
    return Done();
}

}  // namespace

// Exact names only; anything else, "" included, gives none.
std::optional<BroadcastList> ListNamed(std::string_view name) {
    if (name == "group") return BroadcastList::Group;
    if (name == "friend") return BroadcastList::Friend;
    return std::nullopt;
}

// Broadcasts are listed group first, then friend. "hasPicture" only says the account has picture
// bytes; the bytes are served by /api/picture.
std::string OverviewJson(Program& program, const Feed& feed) {
    domain::Model& model = program.Model();
    const domain::SessionState session = model.running.Session();
    json broadcasts = json::array();
    for (const auto& [list, name, title] :
         {std::tuple{BroadcastList::Group, "group", "群群发"},
          std::tuple{BroadcastList::Friend, "friend", "好友群发"}}) {
        broadcasts.push_back({{"list", name},
                              {"title", title},
                              {"on", model.running.IsOn(domain::WorkOf(list))},
                              {"line", BroadcastLine(program, feed, list)}});
    }
    return Dump({{"session", SessionName(session)},
                 {"account", model.account.Name()},
                 {"picture", feed.PictureVersion()},
                 {"hasPicture", !model.account.Picture().empty()},
                 {"answering", AnsweringName(model.running.Answering())},
                 {"waiting", model.inbox.PendingCount()},
                 {"broadcasts", broadcasts},
                 {"lines", feed.PromptLines()}});
}

// Each flow goes out as FlowText's cells under the same keys FlowFrom reads, with the greeting and
// auto-accept flag beside them.
std::string FlowsJson(Program& program) {
    domain::Model& model = program.Model();
    json flows = json::array();
    for (const domain::Flow& flow : *model.flows.All()) {
        const views::FlowCells cells = views::FlowText(flow);
        flows.push_back({{"trigger", cells.trigger},
                         {"keywords", cells.keywords},
                         {"action", cells.action},
                         {"value", cells.value}});
    }
    return Dump({{"flows", flows},
                 {"greeting", model.answering.Greeting()},
                 {"autoAccept", model.answering.AutoAccept()}});
}

// Every contact of the list, from 0 to Count(), goes out with its tick; interval and rounds come
// from this list's settings.
std::string BroadcastJson(Program& program, const Feed& feed, BroadcastList list) {
    domain::Model& model = program.Model();
    json contents = json::array();
    for (const domain::Content& content : *model.Contents(list).All())
        contents.push_back(views::ContentText(content));
    json contacts = json::array();
    const domain::ContactList& people = model.Contacts(list);
    for (const domain::ContactEntry& entry : people.Entries(0, people.Count()))
        contacts.push_back({{"name", entry.contact.name}, {"ticked", entry.ticked}});
    return Dump({{"on", model.running.IsOn(domain::WorkOf(list))},
                 {"line", BroadcastLine(program, feed, list)},
                 {"interval", model.settings.IntervalSeconds(list)},
                 {"rounds", model.settings.Rounds(list)},
                 {"contents", contents},
                 {"contacts", contacts}});
}

// work, flows and answering need no list; contents, ticks and settings need "list" to be "group"
// or "friend" and get 400 without it. Any other `what` gets 404.
Reply Act(Program& program, std::string_view what, std::string_view body) {
    try {
        const json request = json::parse(body);
        if (!request.is_object()) return Refused("请求格式错误");
        if (what == "work") return ActOnWork(program, request);
        if (what == "flows") return ActOnFlows(program, request);
        if (what == "answering") return ActOnAnswering(program, request);
        const auto list = ListNamed(request.value("list", ""));
        if (what == "contents" || what == "ticks" || what == "settings") {
            if (!list) return Refused("请求格式错误");
            if (what == "contents") return ActOnContents(program, *list, request);
            if (what == "ticks") return ActOnTicks(program, *list, request);
            return ActOnSettings(program, *list, request);
        }
        return {404, Dump({{"error", "没有这个操作"}})};
    } catch (const json::exception&) {
        return Refused("请求格式错误");
    }
}

}  // namespace wxp::program::console

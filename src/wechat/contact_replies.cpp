/*
 * Reads a contact-list or group-batch reply in one streaming SAX pass with nlohmann::json, without
 * building a tree. A stack of roles says where each value stands. KeyOf classifies member names by
 * that role, and Note files each value into the current entry or member. When an entry closes, it
 * becomes a domain::Contact if it is well formed and passes the reading's filter. The two readings
 * differ in the list's name, the filter, and how names and pictures are formed. A reply that fails
 * to parse is read once more from a copy with invalid UTF-8 replaced.
 */
#include "wechat/contact_replies.h"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "data/encoding.h"
#include "wechat/display_text.h"

namespace wxp::wechat {

namespace {

using Json = nlohmann::json;

// The address of a head image as the lists keep it: what follows "/cgi-bin/".
constexpr std::string_view kHeadImagePrefix = "/cgi-bin/";

// What a member held, for judging an entry well formed. A member given twice counts as its
// last value, as in a tree of the reply.
enum class Kind { Absent, Null, Boolean, Number, String, Object, Array };

// The members the reading looks at; their meaning depends on where they stand.
enum class Key {
    Other,
    BaseResponse,
    Ret,
    List,  // the reply's list of entries
    UserName,
    NickName,
    HeadImgUrl,
    RemarkName,
    VerifyFlag,
    MemberList,  // an entry's members
};

// Where a container stands.
enum class Role { Root, BaseResponse, List, Entry, Members, Member, Other };

enum class Reading { ContactList, GroupBatch };

struct Options {
    Reading reading;
    std::string_view listName;
    std::string_view ownUserName;
    std::string_view skey;
};

// Keeps the kind of a member's last value and, only for a string, its text; Take moves the
// parser's string in instead of copying it.
struct Field {
    Kind kind = Kind::Absent;
    std::string text;  // for a string

    void Take(Kind k, std::string* value) {
        kind = k;
        if (k == Kind::String) {
            text = std::move(*value);
        } else {
            text.clear();
        }
    }
    bool Is(Kind k) const { return kind == k; }
    // Null counts the same as absence, so an entry may leave out an optional member or set it to
    // null.
    bool AbsentOr(Kind k) const { return kind == Kind::Absent || kind == Kind::Null || kind == k; }
};

struct Entry {
    Field userName;
    Field nickName;
    Field headImgUrl;
    Field remarkName;
    Field verifyFlag;
    // The VerifyFlag number; any other kind of value leaves 0, since only the number callbacks
    // pass a number.
    double verifyValue = 0;
    Kind memberList = Kind::Absent;
    bool ownIsMember = false;
    std::vector<std::string> memberNickNames;  // group batch only, raw

    // Called each time a MemberList value opens, so a repeated MemberList counts only the members
    // of its last occurrence.
    void ClearMembers() {
        ownIsMember = false;
        memberNickNames.clear();
    }
};

std::string HeadImagePath(std::string_view address) {
    const std::size_t at = address.find(kHeadImagePrefix);
    if (at == std::string_view::npos) return {};
    return std::string(address.substr(at + kHeadImagePrefix.size()));
}

// One SAX pass over a contact reply, keeping only the entries' few members the lists use.
class ContactReplyReader {
  public:
    ContactReplyReader(const Options& options, ContactReply& out) : options_(options), out_(out) {}

    bool null() { return Take(Kind::Null, nullptr, 0); }
    bool boolean(bool /*value*/) { return Take(Kind::Boolean, nullptr, 0); }
    bool number_integer(Json::number_integer_t value) {
        return Take(Kind::Number, nullptr, static_cast<double>(value));
    }
    bool number_unsigned(Json::number_unsigned_t value) {
        return Take(Kind::Number, nullptr, static_cast<double>(value));
    }
    bool number_float(Json::number_float_t value, const std::string& /*text*/) {
        return Take(Kind::Number, nullptr, value);
    }
    bool string(std::string& value) { return Take(Kind::String, &value, 0); }
    bool binary(Json::binary_t& /*value*/) { return Take(Kind::Null, nullptr, 0); }
    // A name is classified at once by the container it stands in; key_ keeps that value until the
    // next name, so array elements still see the name of their array.
    bool key(std::string& name) {
        key_ = KeyOf(name);
        return true;
    }
    bool start_object(std::size_t /*size*/) { return Open(Kind::Object); }
    bool end_object() { return Close(); }
    bool start_array(std::size_t /*size*/) { return Open(Kind::Array); }
    bool end_array() { return Close(); }
    // Returning false stops the parse; sax_parse then fails and ReadOnce returns an empty,
    // incomplete reply.
    bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                     const nlohmann::detail::exception& /*error*/) {
        return false;
    }

    bool RootIsObject() const { return rootIsObject_; }

  private:
    Role Parent() const { return stack_.empty() ? Role::Other : stack_.back(); }

    Key KeyOf(const std::string& name) const {
        switch (Parent()) {
            case Role::Root:
                if (name == "BaseResponse") return Key::BaseResponse;
                if (name == options_.listName) return Key::List;
                return Key::Other;
            case Role::BaseResponse:
                return name == "Ret" ? Key::Ret : Key::Other;
            case Role::Entry:
                if (name == "UserName") return Key::UserName;
                if (name == "NickName") return Key::NickName;
                if (name == "HeadImgUrl") return Key::HeadImgUrl;
                if (name == "RemarkName") return Key::RemarkName;
                if (name == "VerifyFlag") return Key::VerifyFlag;
                if (name == "MemberList") return Key::MemberList;
                return Key::Other;
            case Role::Member:
                if (name == "UserName") return Key::UserName;
                if (name == "NickName") return Key::NickName;
                return Key::Other;
            default:
                return Key::Other;
        }
    }

    // A value of any kind (a container at its opening) for the current member or element.
    void Note(Kind kind, std::string* text, double number) {
        switch (Parent()) {
            case Role::Root:
                // Any BaseResponse value clears hasRet, so a later BaseResponse without a numeric
                // Ret leaves none.
                if (key_ == Key::BaseResponse) out_.hasRet = false;
                if (key_ == Key::List) {
                    // A later list of the same name replaces an earlier one.
                    out_.listIsArray = kind == Kind::Array;
                    out_.contacts.clear();
                }
                break;
            case Role::BaseResponse:
                if (key_ == Key::Ret) {
                    // A Ret that is not a number leaves hasRet false, and ret is 0.
                    out_.hasRet = kind == Kind::Number;
                    out_.ret = number;
                }
                break;
            case Role::Entry:
                NoteEntryMember(kind, text, number);
                break;
            case Role::Member:
                // These fields are reset when each member opens and are read by EndMember when it
                // closes.
                if (key_ == Key::UserName) memberUserName_.Take(kind, text);
                if (key_ == Key::NickName) memberNickName_.Take(kind, text);
                break;
            default:
                break;
        }
    }

    void NoteEntryMember(Kind kind, std::string* text, double number) {
        switch (key_) {
            case Key::UserName:
                entry_.userName.Take(kind, text);
                break;
            case Key::NickName:
                entry_.nickName.Take(kind, text);
                break;
            case Key::HeadImgUrl:
                entry_.headImgUrl.Take(kind, text);
                break;
            case Key::RemarkName:
                entry_.remarkName.Take(kind, text);
                break;
            case Key::VerifyFlag:
                entry_.verifyFlag.Take(kind, text);
                entry_.verifyValue = number;
                break;
            case Key::MemberList:
                entry_.memberList = kind;
                entry_.ClearMembers();
                break;
            default:
                break;
        }
    }

    bool Take(Kind kind, std::string* text, double number) {
        Note(kind, text, number);
        return true;
    }

    // Only an object at the top is Root, and the named list must be an array. Entries are that
    // array's objects, and members are the objects of an entry's MemberList array. Anything else
    // is Other, and since Other has no children with roles, its contents are ignored at any depth.
    Role RoleOfNew(Kind kind) const {
        const bool object = kind == Kind::Object;
        if (stack_.empty()) return object ? Role::Root : Role::Other;
        switch (Parent()) {
            case Role::Root:
                if (key_ == Key::BaseResponse && object) return Role::BaseResponse;
                if (key_ == Key::List && !object) return Role::List;
                return Role::Other;
            case Role::List:
                return object ? Role::Entry : Role::Other;
            case Role::Entry:
                return key_ == Key::MemberList && !object ? Role::Members : Role::Other;
            case Role::Members:
                return object ? Role::Member : Role::Other;
            default:
                return Role::Other;
        }
    }

    bool Open(Kind kind) {
        const Role role = RoleOfNew(kind);
        // Only the outermost container decides RootIsObject, so a top-level array makes the reply
        // incomplete.
        if (stack_.empty()) rootIsObject_ = role == Role::Root;
        // An opening container counts as its member's value, so List, BaseResponse, MemberList or
        // a field sees Object or Array. Elements of the list and of a member list are skipped here
        // because they have no name of their own.
        if (!stack_.empty() && Parent() != Role::List && Parent() != Role::Members) {
            Note(kind, nullptr, 0);
        }
        switch (role) {
            case Role::Entry:
                entry_ = Entry{};
                break;
            case Role::Member:
                memberUserName_ = Field{};
                memberNickName_ = Field{};
                break;
            default:
                break;
        }
        stack_.push_back(role);
        return true;
    }

    bool Close() {
        const Role role = stack_.back();
        stack_.pop_back();
        if (role == Role::Entry) EndEntry();
        if (role == Role::Member) EndMember();
        return true;
    }

    void EndMember() {
        // Only group batches use members; a contact list ignores what its entries' member lists
        // hold.
        if (options_.reading != Reading::GroupBatch) return;
        if (memberUserName_.Is(Kind::String) && memberUserName_.text == options_.ownUserName) {
            entry_.ownIsMember = true;
        }
        // Empty nicknames are skipped, so they add no separators to the name of a group without a
        // topic.
        if (memberNickName_.Is(Kind::String) && !memberNickName_.text.empty()) {
            entry_.memberNickNames.push_back(std::move(memberNickName_.text));
        }
    }

    void EndEntry() {
        Entry& e = entry_;
        // UserName, NickName and HeadImgUrl must be strings, VerifyFlag absent, null or a number,
        // and MemberList absent, null or an array; any other entry is dropped without a trace.
        const bool wellFormed = e.userName.Is(Kind::String) && e.nickName.Is(Kind::String) &&
                                e.headImgUrl.Is(Kind::String) &&
                                e.verifyFlag.AbsentOr(Kind::Number) &&
                                (e.memberList == Kind::Absent || e.memberList == Kind::Null ||
                                 e.memberList == Kind::Array);
        if (!wellFormed) return;
        domain::Contact contact;
        if (options_.reading == Reading::ContactList) {
            // Official and service accounts carry a verification flag; people do not.
            if (e.verifyFlag.Is(Kind::Number) && e.verifyValue >= 1) return;
            contact.name = CleanName(e.nickName.text);
            contact.headImage = HeadImagePath(e.headImgUrl.text);
            // A missing RemarkName, or one that is not a string, leaves the remark name empty.
            if (e.remarkName.Is(Kind::String)) contact.remarkName = CleanName(e.remarkName.text);
        } else {
            // Only group names (those starting with "@@") whose member list includes the own user
            // name are kept.
            if (!e.userName.text.starts_with("@@") || !e.ownIsMember) return;
            contact.name = CleanName(e.nickName.text);
            if (contact.name.empty()) {
                // A group without a topic is shown by its members' names, as the phone does.
                for (const std::string& member : e.memberNickNames) {
                    // Each name is followed by "、", so members A and B give "A、B、", trailing
                    // separator included.
                    contact.name += CleanName(member) + "、";
                }
            }
            contact.headImage = HeadImagePath(e.headImgUrl.text) + std::string(options_.skey);
        }
        // The user name is moved only after every read of the entry above.
        contact.userName = std::move(e.userName.text);
        out_.contacts.push_back(std::move(contact));
    }

    const Options& options_;
    ContactReply& out_;
    std::vector<Role> stack_;
    Key key_ = Key::Other;
    bool rootIsObject_ = false;
    Entry entry_;
    Field memberUserName_;
    Field memberNickName_;
};

// A failed parse or a root that is not an object gives an empty reply with complete false, even if
// entries had already been read.
ContactReply ReadOnce(std::string_view reply, const Options& options) {
    ContactReply read;
    ContactReplyReader reader(options, read);
    const bool parsed = Json::sax_parse(reply.begin(), reply.end(), &reader,
                                        Json::input_format_t::json, /*strict=*/true);
    if (!parsed || !reader.RootIsObject()) return ContactReply{};
    read.complete = true;
    return read;
}

// The reply is read where it lies; only one with bytes that are not UTF-8 (which the parser
// refuses) is read again from a cleaned copy, as every reply is taken.
ContactReply Read(std::string_view reply, const Options& options) {
    ContactReply read = ReadOnce(reply, options);
    if (read.complete) return read;
    const std::string cleaned = ReplaceInvalidUtf8(reply);
    // If cleaning changes nothing, the failure was not about encoding, and the first result
    // stands.
    if (cleaned == reply) return read;
    return ReadOnce(cleaned, options);
}

}  // namespace

// A contact list keeps its entries under the root's "MemberList"; this reading needs no own user
// name and no skey.
ContactReply ReadContactList(std::string_view reply) {
    return Read(reply, Options{Reading::ContactList, "MemberList", {}, {}});
}

// A group batch keeps its entries under "ContactList"; ownUserName keeps only the groups the
// account is in, and skey is appended to each picture path.
ContactReply ReadGroupBatch(std::string_view reply, std::string_view ownUserName,
                            std::string_view skey) {
    return Read(reply, Options{Reading::GroupBatch, "ContactList", ownUserName, skey});
}

}  // namespace wxp::wechat

#pragma once
// The actions the program takes on the account: texts, pictures, friend acceptance, group
// invitations and remark names (send_text.cpp, accept_friend.cpp, send_image.cpp,
// group_invite.cpp, remark_name.cpp).
//
// Every action says how its exchange ended (outcome.h): Done only for a complete reply whose
// BaseResponse.Ret is 0. None sends anything once the session is known to have ended
// (WeChatContext::SessionEnded): they answer SignedOut at once until the next login clears it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/clock.h"
#include "wechat/outcome.h"
#include "wechat/wechat_context.h"

namespace wxp::wechat {

// Sends a text message. The receiver gets `text` exactly as typed, backslashes included. `text`
// is in and out: on return each CR and LF in it is written as the two characters \r or \n, the
// one-line form callers show (the event log); a caller that sends again starts from its own copy.
//
// The message sends (SendText, SendImage, SendPicture) carry `clientMsgId` as the message's
// LocalID and ClientMsgId; empty: a new one. A caller that keeps the send's intent chooses the
// id first (NewClientMsgId) and sends every try of that message with it.
ExchangeResult SendText(WeChatContext& ctx, std::string& text, std::string_view fromUserName,
                        std::string_view toUserName, std::string_view clientMsgId = {});

// A message id as the service's messages carry it: the 13-digit millisecond time stamp
// followed by 4 random digits.
std::string NewClientMsgId(Clock& clock);

// Accepts a friend request.
ExchangeResult AcceptFriend(WeChatContext& ctx, std::string_view userName, std::string_view ticket);

// The service takes a picture of up to kUploadChunkBytes in one upload request and a larger one
// in chunks of that size; it refuses pictures over kMaxPictureBytes.
inline constexpr std::size_t kUploadChunkBytes = 524288;
inline constexpr std::uint64_t kMaxPictureBytes = 25ull * 1024 * 1024;

// Uploads `picture` (the whole file's bytes) and sends it as an image message. The message goes
// out only after an accepted upload that named a MediaId; otherwise the upload's outcome is the
// result (BrokenReply for an accepted upload without a MediaId). A chunk that fails is sent
// again once. The service refusing the upload says nothing about the receiver: it reads as
// BrokenReply, never Refused.
//
// An empty `picture`, or one over kMaxPictureBytes, is a LocalFault and sends nothing: callers
// that read a file keep that case apart, since a bad file says nothing about the receiver.
ExchangeResult SendImage(WeChatContext& ctx, std::string_view toUserName, std::string_view picture,
                         std::string_view clientMsgId = {});

// How a caller paces invitations. `pause` turns the fixed pause after a piece of a list into
// the one waited (drawn anew for each piece); unset, the fixed pause is waited. `admit` is asked
// before each invitation into a group that was found; when it says no (a daily cap), that
// invitation and the rest of the list are not made.
struct InvitePacing {
    std::function<std::chrono::milliseconds(std::chrono::milliseconds)> pause;
    std::function<bool()> admit;
};

// A picture for SendPicture: what identifies its content (for a file: its path, size and
// modification time; empty: never reused), and how to read its bytes (false: it cannot be read).
struct PictureSource {
    std::string identity;
    std::function<bool(std::string& bytes)> read;
};

// Sends a picture that is uploaded at most once per login: a MediaId this login's upload of the
// same identity gave is sent again without an upload. When the service refuses a kept MediaId,
// the picture is uploaded afresh, once. A picture that cannot be read is a LocalFault.
ExchangeResult SendPicture(WeChatContext& ctx, std::string_view toUserName,
                           const PictureSource& picture, std::string_view clientMsgId = {});

// Invites the user into each group of `groupNames` (names as the group list shows them) and
// writes one prompt line per group found. A single name costs no wait; a ","-separated list
// waits 20 s after every piece, found or not, the last one included, so the calling worker is
// blocked for pieces × 20 s (ended early at shutdown). A sign-out ends the list at once.
// The outcome of each invitation made, in order; empty when no group was found.
std::vector<ExchangeResult> InviteToGroup(WeChatContext& ctx, std::string_view userName,
                                          std::string_view groupNames,
                                          const InvitePacing& pacing = {});

// Invites one user into one group.
ExchangeResult InviteMember(WeChatContext& ctx, std::string_view userName,
                            std::string_view groupUserName);

// Sets a contact's remark name.
ExchangeResult SetRemarkName(WeChatContext& ctx, std::string_view userName,
                             std::string_view remarkName);

}  // namespace wxp::wechat

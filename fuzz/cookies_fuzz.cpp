// Cookie texts from response headers, merging into a jar, reading one cookie back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/text.h"
#include "fuzz_support.h"
#include "net/cookie_jar.h"

namespace {

using wxp::fuzz::IsValidUtf8;
using wxp::fuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string name = in.ConsumeRandomLengthString(24);
    const std::string jar = in.ConsumeRandomLengthString(512);
    const std::string headers = in.ConsumeRemainingBytesAsString();

    const std::string incoming = wxp::net::CookiesFromHeaders(headers);
    const std::string merged = wxp::net::MergeCookies(jar, incoming);
    Require(wxp::ReplaceAll(merged, "; ", ";").find(' ') == std::string::npos,
            "a merged jar holds no spaces but its separators");
    // Only for text: in broken UTF-8, taking out a full-width space can join the bytes around
    // it into a new one, so a second merge may take out more. Harmless for a jar, whose values
    // the service made, but not a fixed point.
    if (IsValidUtf8(jar) && IsValidUtf8(headers))
        Require(wxp::net::MergeCookies(merged, incoming) == merged,
                "merging the same response twice changes nothing more");
    wxp::net::ReadCookie(merged, name);
    wxp::net::ReadCookie(jar, name);
    wxp::net::CookieName(jar);
    wxp::net::RemoveDuplicateItems(headers, name);

    // The shared jar takes in a jar only without its unsafe pairs.
    wxp::net::CookieJar shared;
    shared.Replace(jar);
    shared.Merge(incoming);
    Require(shared.Text() == wxp::net::MergeCookies(wxp::net::DropUnsafeCookiePairs(jar), incoming),
            "the shared jar merges as MergeCookies does");
    return 0;
}

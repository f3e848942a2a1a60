/*
 * Builds the multipart body of a picture upload from a fixed form template held as GBK bytes. The
 * one-request form is made once, and the chunk form is made once from it by adding the chunk-count
 * and chunk-index parts before the "mediatype" part. UploadFormBody picks the chunk form whenever
 * a chunk count is given, and FillTemplate then puts each field's value in place of its bracketed
 * placeholder in one left-to-right scan. FormValueAllowed is a separate check that UploadFormBody
 * never calls itself.
 */
#include "wechat/upload_form.h"

#include <initializer_list>

#include "data/encoding.h"

namespace wxp::wechat {

namespace {
// The form the service's web page sends for one picture. Everything in it is ASCII except the
// date words, which have always gone out in GBK; UploadTemplate gives those bytes.
constexpr std::string_view kTemplateUtf8 =
    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
    "Content-Disposition: form-data; name=\"id\"\r\n"
    "\r\n"
    "WU_FILE_0\r\n"
    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
    "Content-Disposition: form-data; name=\"name\"\r\n"
    "\r\n"
    "send.png\r\n"
    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
    "Content-Disposition: form-data; name=\"type\"\r\n"
    "\r\n"
    "image/png\r\n"
    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
    "Content-Disposition: form-data; name=\"lastModifiedDate\"\r\n"
    "\r\n"
    "Mon Jun 13 2016 19:58:34 GMT+0800 (中国标准时间)\r\n"
    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
    "Content-Disposition: form-data; name=\"size\"\r\n"
    "\r\n"
    "[size]\r\n"
    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
    "Content-Disposition: form-data; name=\"mediatype\"\r\n"
    "\r\n"
    "pic\r\n"
    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
    "Content-Disposition: form-data; name=\"uploadmediarequest\"\r\n"
    "\r\n"
    "[uploadmediarequest]\r\n"
    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
    "Content-Disposition: form-data; name=\"webwx_data_ticket\"\r\n"
    "\r\n"
    "[webwx_data_ticket]\r\n"
    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
    "Content-Disposition: form-data; name=\"pass_ticket\"\r\n"
    "\r\n"
    "[pass_ticket]\r\n"
    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
    "Content-Disposition: form-data; name=\"filename\"; filename=\"send.png\"\r\n"
    "Content-Type: image/png\r\n"
    "\r\n"
    "[img]\r\n"
    "------WebKitFormBoundaryRVBoUr68fsPbK733--\r\n";

const std::string& UploadTemplate() {
    // Converted on the first call only; a function-local static is initialised once, even when
    // several threads call at the same time.
    static const std::string gbk = Utf8ToGbk(kTemplateUtf8);
    return gbk;
}

// The same form for one chunk of a larger file: the web page puts the chunk count and the
// chunk's 0-based index before "mediatype"; "size" and the upload request stay the whole file's.
const std::string& ChunkTemplate() {
    static const std::string gbk = [] {
        std::string form = UploadTemplate();
        const std::string mediaType =
            "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
            "Content-Disposition: form-data; name=\"mediatype\"";
        // If the "mediatype" part cannot be found, this static stays empty for the rest of the
        // run, and UploadFormBody then returns an empty body.
        const std::size_t at = form.find(mediaType);
        if (at == std::string::npos) return std::string();
        // The inserted text is plain ASCII, which GBK encodes byte for byte, so it can be spliced
        // into the converted bytes as it is.
        form.insert(at,
                    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
                    "Content-Disposition: form-data; name=\"chunks\"\r\n"
                    "\r\n"
                    "[chunks]\r\n"
                    "------WebKitFormBoundaryRVBoUr68fsPbK733\r\n"
                    "Content-Disposition: form-data; name=\"chunk\"\r\n"
                    "\r\n"
                    "[chunk]\r\n");
        return form;
    }();
    return gbk;
}

struct Placeholder {
    std::string_view name;
    std::string_view value;
};

// The template with each placeholder replaced by its value in one pass, so a value can never
// be taken for a placeholder, and the picture is copied only once.
std::string FillTemplate(const std::string& form, std::initializer_list<Placeholder> values) {
    // Placeholder names are dropped from the output, so the template's size plus the values' sizes
    // is an upper bound, and the output never reallocates.
    std::size_t extra = 0;
    for (const Placeholder& p : values) extra += p.value.size();
    std::string out;
    out.reserve(form.size() + extra);
    std::size_t pos = 0;
    while (pos < form.size()) {
        const std::size_t open = form.find('[', pos);
        if (open == std::string::npos) break;
        // The first name that matches at this '[' wins; "[chunk]" cannot match inside "[chunks]"
        // because the sixth character after the '[' differs.
        const Placeholder* hit = nullptr;
        for (const Placeholder& p : values) {
            if (form.compare(open, p.name.size(), p.name) == 0) {
                hit = &p;
                break;
            }
        }
        // Copies the text between the previous stop and this '['. Example: for the form "a[size]b"
        // with size "12", this copies "a", the value "12" follows, and the tail copies "b", giving
        // "a12b".
        out.append(form, pos, open - pos);
        if (hit != nullptr) {
            out.append(hit->value);
            pos = open + hit->name.size();
        } else {
            // A '[' that starts no known placeholder is kept as a literal, and the scan resumes
            // just after it.
            out.push_back('[');
            pos = open + 1;
        }
    }
    // Copies whatever follows the last '['; a form with no '[' at all is copied whole here.
    if (pos < form.size()) out.append(form, pos, std::string::npos);
    return out;
}

}  // namespace

bool FormValueAllowed(std::string_view value) {
    // The view has an explicit length of 3 so that the NUL is part of the set; a plain literal
    // would end at the NUL.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string UploadFormBody(const UploadFields& fields) {
    if (fields.chunks.empty()) {
        return FillTemplate(UploadTemplate(), {{"[size]", fields.size},
                                               {"[uploadmediarequest]", fields.request},
                                               {"[webwx_data_ticket]", fields.dataTicket},
                                               {"[pass_ticket]", fields.passTicket},
                                               {"[img]", fields.bytes}});
    }
    const std::string& form = ChunkTemplate();
    // Passes on the empty result of ChunkTemplate rather than sending a form that lacks its chunk
    // parts.
    if (form.empty()) return {};
    return FillTemplate(form, {{"[size]", fields.size},
                               {"[chunks]", fields.chunks},
                               {"[chunk]", fields.chunk},
                               {"[uploadmediarequest]", fields.request},
                               {"[webwx_data_ticket]", fields.dataTicket},
                               {"[pass_ticket]", fields.passTicket},
                               {"[img]", fields.bytes}});
}

}  // namespace wxp::wechat

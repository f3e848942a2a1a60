/*
 * Turns template problems and edit refusals into the Chinese sentences shown to the user, and says
 * what becomes of a stored row that an editor would refuse. Each function is a switch over an
 * enum. TemplateProblemText returns an owned string because it splices in the problem's text; the
 * other two return views of literals.
 */
#include "views/refusal_text.h"

namespace wxp::views {

std::string TemplateProblemText(const domain::TemplateProblem& problem) {
    using Kind = domain::TemplateProblem::Kind;
    switch (problem.kind) {
        case Kind::StrayClose:
            return "多余的“}”（要发出花括号请写成“}}”）";
        case Kind::Unclosed:
            // The unmatched part, problem.text, goes after the colon so the user sees which brace
            // was left open.
            return "“{”没有对应的“}”：" + problem.text + "（要发出花括号请写成“{{”）";
        case Kind::UnknownField:
            return "未知字段：{" + problem.text +
                   "}（可用字段：{昵称} {备注} {群名} {日期} {星期}）";
    }
    // Reached only when kind holds a value outside the enumerators; the result is then an empty
    // string.
    return {};
}

std::string_view RefusalText(domain::Refusal refusal) {
    using domain::Refusal;
    switch (refusal) {
        case Refusal::None:
            // No refusal has no text, so an empty view marks that nothing was refused.
            return {};
        case Refusal::NoSuchIndex:
            return "所选的行已不存在";
        case Refusal::UnknownKind:
            return "本程序不认识这种流程";
        case Refusal::EmptyKeyword:
            return "关键词不能为空（要回复任何消息，请选择“任何消息”）";
        case Refusal::CatchAllNotLast:
            return "“任何消息”的流程只能放在最后，否则它后面的流程永远不会回复";
        case Refusal::SecondCatchAll:
            return "已经有一个“任何消息”的流程";
        case Refusal::NoGroup:
            return "请至少选择一个群";
        case Refusal::EmptyText:
            return "发送的内容不能为空";
        case Refusal::PictureMissing:
            return "图片文件不存在或无法读取";
        case Refusal::NotAPicture:
            return "文件不是图片（支持 JPG、PNG、GIF、BMP）";
    }
    return {};
}

std::string_view StoredProblemEffectText(domain::Refusal problem) {
    using domain::Refusal;
    switch (problem) {
        case Refusal::EmptyKeyword:
            return "空的关键词已忽略";
        case Refusal::CatchAllNotLast:
            return "已移到最后";
        case Refusal::PictureMissing:
        case Refusal::NotAPicture:
            return "已保留，发送时会提示";
        // Every refusal other than the four named above, None included, falls here.
        default:
            return "已保留，不会使用";
    }
}

}  // namespace wxp::views

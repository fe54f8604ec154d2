#include "viewer/web_handler.h"

#include "platform/ascii_case.h"
#include "viewer/builtin_images.h"
#include "viewer/project_pages.h"
#include "viewer/request_mapping.h"
#include "viewer/tree_gate.h"
#include "viewer/web_replies.h"
#include "viewer/web_request.h"

namespace quarrow {

namespace {

constexpr std::string_view kExecPrefix = "/?exec/";

void sendPage(const std::string& page, const TSendBytes& send) {
    if (send(PageReplyHeader(page.size()), true)) send(page, false);
}

}  // namespace

void AnswerRequest(const TWebRequest& request, TTreeGate& gate, TLastGoodDir& lastGoodDir,
                   const std::atomic<bool>& cancel, const TSendBytes& send) {
    if (!EqualsNoCase(request.Method, "get") || request.Path.empty()) {
        send(ErrorReply(), false);
        return;
    }
    const std::string& path = request.Path;
    if (path == "/" || path.compare(0, kExecPrefix.size(), kExecPrefix) == 0) {
        std::string page;
        const bool list = path == "/";
        const int iid = list ? 0 : ExecNumberOf(std::string_view(path).substr(kExecPrefix.size()));
        const bool made = gate.Read(
            [&](const ProjectTree& tree) { page = list ? ProjectsPage(tree) : StatisticsPage(tree, iid); }, cancel);
        if (made) sendPage(page, send);
        else send(ErrorReply(), false);
        return;
    }
    if (path == "/?browser") {
        sendPage(RequestEchoPage(request.Text), send);
        return;
    }
    const std::string_view image = BuiltinImage(path);
    if (!image.empty()) {
        if (send(ImageReplyHeader(image.size()), true)) send(image, false);
        return;
    }
    TServeContext context;
    if (!gate.Read([&](const ProjectTree& tree) { context = ServeContextOf(tree); }, cancel)) {
        send(ErrorReply(), false);
        return;
    }
    ServeStoredPath(request, context, lastGoodDir, send);
}

}  // namespace quarrow

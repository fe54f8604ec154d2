// The requests the local web server receives, from the bytes of one
// connection to the reply: the request line, the Range line, the Project
// pages and stored files. The download directories are a temporary tree
// beside a folder that must never be served (one reached through a link
// too): no reply may carry what it holds. Input: one option byte (how the
// request arrives in reads), then the bytes the client sends.
#include "config/settings.h"
#include "projects/database.h"
#include "projects/folder.h"
#include "support/fuzz_support.h"
#include "viewer/request_mapping.h"
#include "viewer/tree_gate.h"
#include "viewer/web_handler.h"
#include "platform/percent_escapes.h"
#include "viewer/web_request.h"

#include <filesystem>
#include <string>

using namespace quarrow;

namespace {

// Bytes of the folder outside the download directories; a client cannot
// guess them, so a reply holds them only when the server reads that folder.
constexpr std::string_view kSecret = "Zq7-outside-";

ProjectTree g_tree;
std::string g_outside;

void makeTree() {
    namespace fs = std::filesystem;
    const std::string base = fuzz::ProcessTempDir() + "/served";
    const std::string site = base + "/site/";
    const std::string other = base + "/other/";
    g_outside = base + "/" + std::string(kSecret) + "dir";
    for (const std::string& dir : {site + "www.example.com/sub", other + "ftp@files", g_outside})
        fs::create_directories(dir);
    fuzz::WriteWholeFile(site + "index.html", "<a href=\"www.example.com/a.html\">a</a>");
    fuzz::WriteWholeFile(site + "www.example.com/a.html", "<p>stored page</p>");
    fuzz::WriteWholeFile(site + "www.example.com/sub/index.html", "<p>folder page</p>");
    fuzz::WriteWholeFile(site + "www.example.com/moved.html",
                         "<HTML><HEAD><META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=http://www.example.com/\">");
    fuzz::WriteWholeFile(other + "ftp@files/x.bin", std::string(5000, 'x'));
    fuzz::WriteWholeFile(g_outside + "/" + std::string(kSecret) + "file.html", std::string(kSecret) + "content");
    fs::create_directory_symlink(g_outside, site + "www.example.com/linked");
    fs::create_symlink(g_outside + "/" + std::string(kSecret) + "file.html", site + "www.example.com/linked.html");

    auto folder = std::make_unique<TDContainer>();
    folder->Caption = "Site";
    folder->Dir = site;
    auto project = std::make_unique<TDClass>();
    project->IID = 1;
    project->Caption = "Example";
    project->URL = "http://www.example.com/";
    folder->AddChild(std::move(project));
    auto sub = std::make_unique<TDContainer>();
    sub->Caption = "Other files";
    sub->Dir = other;
    folder->AddChild(std::move(sub));
    g_tree.Folders.push_back(std::move(folder));

    SetDefaultSettings();
    Params.PathPrefix = site;
    Params.DefaultDoc = "index.html";
    Params.URLPrefix = "";
    DownloadDirs = {site, other};
}

std::string withoutControls(std::string_view text) {
    std::string out;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseTemporaryHome();
    makeTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TInput input(data, size);
    const uint8_t seed = input.Byte();
    // The connection reads one byte more than a request may hold.
    const std::string_view bytes = input.Rest().substr(0, kMaxRequestBytes + 1);

    // Read by read, as the connection parses what came so far.
    TWebRequest request;
    TRequestParse outcome = TRequestParse::Incomplete;
    size_t received = 0;
    fuzz::InReads(bytes, seed, [&](std::string_view piece) {
        if (outcome != TRequestParse::Incomplete) return;
        received += piece.size();
        outcome = ParseRequest(bytes.substr(0, received), request);
    });
    if (outcome == TRequestParse::Incomplete) outcome = ParseRequest(bytes.substr(0, received), request);

    FUZZ_CHECK(request.Text.size() <= kMaxRequestBytes);
    FUZZ_CHECK(request.Text.find('\0') == std::string::npos);
    FUZZ_CHECK(request.Path.find_first_of(" \r\n") == std::string::npos);
    for (const int64_t fileSize : {int64_t(0), int64_t(1), int64_t(1000)}) {
        const TByteRange range = RangeOf(request.Text, fileSize);
        FUZZ_CHECK(range.Kind != rkPartial || (range.First >= 0 && range.First <= range.Last && range.Last < fileSize));
    }
    FUZZ_CHECK(DecodePercent(request.Path).size() <= request.Path.size());
    (void)StoredNameOf(DecodePercent(request.Path, 2), "index.html");
    // Refused requests are answered by the connection with a fixed reply.
    if (outcome != TRequestParse::Ok && outcome != TRequestParse::Incomplete) return 0;

    TDirectTreeGate gate(g_tree);
    TLastGoodDir lastGoodDir;
    const std::atomic<bool> cancel{false};
    std::string reply;
    AnswerRequest(request, gate, lastGoodDir, cancel, [&](std::string_view part, bool) {
        reply.append(part);
        return true;
    });
    FUZZ_CHECK(reply.starts_with("HTTP/1."));
    // A reply may show the request's own path (a redirect drops its control
    // characters): only a request that names the folder may see its name.
    bool named = false;
    for (const std::string& form : {request.Text, DecodePercent(request.Text)})
        named = named || form.find(kSecret) != std::string::npos || withoutControls(form).find(kSecret) != std::string::npos;
    if (!named && reply.find(kSecret) != std::string::npos)
        fuzz::FailEqual("no reply shows the folder outside", request.Path, reply, __FILE__, __LINE__);
    return 0;
}

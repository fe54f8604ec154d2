#include "viewer/stored_reply.h"
#include "platform/percent_escapes.h"

#include "platform/ascii_case.h"
#include "store/content_type.h"
#include "viewer/folder_listing.h"
#include "viewer/not_stored_page.h"
#include "viewer/request_mapping.h"
#include "viewer/web_replies.h"
#include "viewer/web_request.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace quarrow {

namespace {

// The page the download engine stores in place of a moved page.
constexpr std::string_view kStubStart = "<HTML><HEAD><META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=";
constexpr int64_t kStubMaxSize = 400;

class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The canonical path of an open file, read from the descriptor itself so
// that a link swapped in after the check cannot lead elsewhere.
std::string openedPath(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// The target of a stored redirect stub, or "" when the file is not one.
std::string stubTarget(int fd, int64_t size, const std::string& contentType) {
    if (size >= kStubMaxSize || !StartsWithNoCase(contentType, "text/html")) return {};
    char buffer[kStubMaxSize];
    const ssize_t n = ::pread(fd, buffer, static_cast<std::size_t>(size), 0);
    if (n <= 0) return {};
    std::string_view text(buffer, static_cast<std::size_t>(n));
    text = text.substr(0, text.find_first_of("\r\n"));
    if (text.substr(0, kStubStart.size()) != kStubStart) return {};
    const std::string_view rest = text.substr(kStubStart.size());
    return std::string(rest.substr(0, rest.find('"')));
}

// Answers with the file open as fd: a range, a redirect stub, or the file.
void sendFile(const TWebRequest& request, const std::string& localName, int fd, int64_t size, const TSendBytes& send) {
    const std::string contentType = ContentTypeOf(localName);
    const TByteRange range = RangeOf(request.Text, size);
    if (range.Kind == rkUnsatisfiable) {
        send(RangeNotSatisfiableReply(size), false);
        return;
    }
    const bool partial = range.Kind == rkPartial;
    const int64_t start = partial ? range.First : 0;
    const int64_t end = partial ? range.Last + 1 : size;  // one past the last byte sent
    const std::string target = stubTarget(fd, size, contentType);
    if (!target.empty()) {
        send(RedirectReply(target), false);
        return;
    }
    if (!send(FileReplyHeader(contentType, size, start, partial, end - 1), end > start)) return;
    std::vector<char> piece(kFilePieceBytes);
    int64_t offset = start;
    while (offset < end) {
        const auto want = static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(piece.size()), end - offset));
        const ssize_t n = ::pread(fd, piece.data(), want, offset);
        if (n <= 0) return;
        offset += n;
        if (!send(std::string_view(piece.data(), static_cast<std::size_t>(n)), offset < end)) return;
    }
}

bool endsWith(const std::string& text, const std::string& tail) {
    return !tail.empty() && text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The request path as a redirect target that stays on this server: bytes a
// browser drops or trims are percent-coded, and the leading slashes and
// backslashes become one "/", since "//host" or "/\host" would name
// another site.
std::string ownServerPath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string coded;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte != 0x7f) {
            coded += c;
            continue;
        }
        coded += '%';
        coded += kHex[byte >> 4];
        coded += kHex[byte & 0xf];
    }
    const std::size_t first = coded.find_first_not_of("/\\");
    return "/" + (first == std::string::npos ? std::string() : coded.substr(first));
}

}  // namespace

void ServeStoredPath(const TWebRequest& request, const TServeContext& context, TLastGoodDir& lastGoodDir,
                     const TSendBytes& send) {
    const std::string& path = request.Path;
    std::string rest;
    if (!context.URLPrefix.empty() && StartsWithNoCase(path, context.URLPrefix)) rest = path.substr(context.URLPrefix.size());
    else rest = path.substr(1);

    const TServeRoots roots(context);
    std::string localName;
    std::string foundIn;  // the download directory that held the name
    if (rest.size() >= 3 && rest[1] == '%' && rest[2] == '/') {
        // The drive form names a local path of a system with drive letters;
        // such a path is never inside a download directory here.
        rest[1] = ':';
        localName = DecodePercent(rest, 2);
    } else {
        localName = MapRequestPath(rest, context, roots, lastGoodDir, &foundIn);
    }
    // What is served stays inside the directory that held its name (and so
    // inside the download directories); the drive form only inside the latter.
    const std::string confinement = foundIn.empty() ? std::string() : CanonicalPath(foundIn);
    const auto inside = [&](const std::string& canonical) {
        return roots.ContainsCanonical(canonical) && (foundIn.empty() || CanonicalInside(canonical, confinement));
    };
    if (localName.empty()) {
        send(RedirectReply("/"), false);
        return;
    }
    if (localName.front() != '/') {
        // Not stored: under a Project's server folder, the page that leads
        // to the file on the web.
        const std::string address = foundIn.empty() ? OriginalAddressOf(rest, context) : std::string();
        send(address.empty() ? NotFoundReply() : NotStoredReply(address), false);
        return;
    }

    // O_NONBLOCK: opening a named pipe must not wait for a writer.
    FileHandle file(::open(localName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (file.get() >= 0 && ::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode)) {
        std::string opened = openedPath(file.get());
        if (opened.empty()) opened = CanonicalPath(localName);  // no /proc
        if (!inside(opened)) {
            send(NotFoundReply(), false);
            return;
        }
        sendFile(request, localName, file.get(), st.st_size, send);
        return;
    }

    std::string folder = localName;
    bool namedDefault = false;
    if (endsWith(folder, context.DefaultDoc)) {
        folder.resize(folder.size() - context.DefaultDoc.size());
        if (!folder.empty()) folder.pop_back();
        namedDefault = true;
    }
    struct stat fst {};
    if (folder.empty() || ::stat(folder.c_str(), &fst) != 0 || !S_ISDIR(fst.st_mode) || !inside(CanonicalPath(folder))) {
        send(NotFoundReply(), false);
        return;
    }
    if (namedDefault || folder.back() == '/') {
        const std::string page = FolderListing(path, folder);
        send(PageReplyHeader(page.size()) + page, false);
        return;
    }
    send(RedirectReply(ownServerPath(path) + "/"), false);
}

}  // namespace quarrow

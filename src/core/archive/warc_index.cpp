/*
 * Builds CDXJ lines and keeps the index file. Append only buffers lines; Flush appends them in one
 * write, and Sort rewrites the file in order, each under an exclusive flock on the file's folder
 * so runs sharing an index take turns. SurtKey puts a sort key first on each line, so a byte-wise
 * sort of whole lines orders them by address and then time. Digests reads the file back to find
 * earlier copies of a payload.
 */
#include "archive/warc_index.h"

#include "platform/ascii_case.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace quarrow {

namespace {

// Holds an exclusive lock on the index's folder while it lives.
class TFolderLock {
public:
    // A lock on the folder still holds across Sort's rename of the index file, which a lock on the
    // file itself would not. "." stands for a name without a folder. The flock waits for any other
    // holder; if the folder cannot be opened, no lock is taken.
    explicit TFolderLock(const std::string& fileName) {
        const std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
        m_fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
    }
    ~TFolderLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

private:
    int m_fd = -1;
};

}  // namespace

std::string SurtKey(const std::string& url) {
    const size_t scheme = url.find("://");
    const std::string rest = scheme == std::string::npos ? url : url.substr(scheme + 3);
    const size_t slash = rest.find_first_of("/?");
    std::string authority = ToLowerAscii(rest.substr(0, slash));
    std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    if (path.front() == '?') path.insert(0, "/");
    std::string port;
    const size_t colon = authority.rfind(':');
    // The last colon is a port only when no ']' follows it, so a bracketed IPv6 address keeps its
    // colons; :80 and :443 are dropped whatever the scheme.
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        port = authority.substr(colon);
        authority.resize(colon);
        if (port == ":80" || port == ":443") port.clear();
    }
    if (authority.starts_with("www.")) authority.erase(0, 4);
    std::string key;
    if (authority.starts_with('[')) {
        key = authority;
    } else {
        size_t end = authority.size();
        // Walks the dots from the right: for "example.com" the dot at 7 gives "com", and then no
        // dot gives "example". A leading dot ends the walk without an empty label.
        while (true) {
            const size_t dot = authority.rfind('.', end - 1);
            const size_t begin = dot == std::string::npos ? 0 : dot + 1;
            if (!key.empty()) key += ',';
            key += authority.substr(begin, end - begin);
            if (dot == std::string::npos || dot == 0) break;
            end = dot;
        }
    }
    return key + port + ")" + ToLowerAscii(path);
}

namespace {

// A JSON string: quotes, backslashes and control characters escaped.
void appendJsonString(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

void appendField(std::string& out, const char* name, const std::string& value) {
    // A comma goes before every field but the first after the brace, and out must not be empty.
    // Numbers are written as JSON strings too, which Digests relies on when it compares status
    // with "200".
    out += out.back() == '{' ? "\"" : ",\"";
    out += name;
    out += "\":";
    appendJsonString(out, value);
}

}  // namespace

std::string IndexLine(const TIndexEntry& entry) {
    std::string line = SurtKey(entry.Url) + " " + entry.Timestamp + " {";
    appendField(line, "url", entry.Url);
    if (!entry.Mime.empty()) appendField(line, "mime", entry.Mime);
    if (entry.Status > 0) appendField(line, "status", std::to_string(entry.Status));
    appendField(line, "digest", entry.Digest);
    appendField(line, "length", std::to_string(entry.Length));
    appendField(line, "offset", std::to_string(entry.Offset));
    appendField(line, "filename", entry.FileName);
    // Responses carry no recordtype field, and Digests takes its absence to mean a response.
    if (entry.RecordType != "response") appendField(line, "recordtype", entry.RecordType);
    appendField(line, "date", entry.Date);
    return line + "}\n";
}

void TWarcIndex::Append(const TIndexEntry& entry) {
    m_waiting += IndexLine(entry);
    ++m_waitingLines;
}

bool TWarcIndex::Flush(std::string& error) {
    if (m_waiting.empty()) return true;
    TFolderLock lock(m_fileName);
    const int fd = ::open(m_fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    // O_APPEND puts the batch at the end even after another run's writes; a short write counts as
    // a failure.
    bool ok = fd >= 0 && ::write(fd, m_waiting.data(), m_waiting.size()) == static_cast<ssize_t>(m_waiting.size());
    if (!ok) error = m_fileName + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    // The batch is dropped whether or not it was written, so a failed Flush does not send it
    // again.
    m_waiting.clear();
    m_waitingLines = 0;
    return ok;
}

bool TWarcIndex::Sort(std::string& error) {
    if (!Flush(error)) return false;
    TFolderLock lock(m_fileName);
    std::ifstream in(m_fileName, std::ios::binary);
    if (!in) return true;  // no index yet
    std::stringstream whole;
    whole << in.rdbuf();
    std::string text = whole.str();
    // A line that a stopped run did not finish names nothing whole.
    if (!text.empty() && text.back() != '\n') text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (!line.empty()) lines.push_back(line);
    // The file is left alone only when its lines are in order and nothing was cut; blank lines go
    // only when it is rewritten.
    if (std::is_sorted(lines.begin(), lines.end()) && text.size() == whole.str().size()) return true;
    std::sort(lines.begin(), lines.end());
    // Written beside the index and renamed over it, so a reader sees either the old file or the
    // whole new one.
    const std::string temp = m_fileName + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines) out << line << '\n';
        out.flush();
        if (!out) {
            error = temp + ": " + std::strerror(errno);
            return false;
        }
    }
    if (std::rename(temp.c_str(), m_fileName.c_str()) != 0) {
        error = m_fileName + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Reads without the folder lock. Only lines with status 200 and no recordtype count, and a line
// that is not valid JSON parses to an empty object and is skipped. Of lines sharing a digest, the
// first in the file wins, which after Sort is the one that sorts first.
std::map<std::string, TWarcIndex::TFirstCopy> TWarcIndex::Digests() const {
    std::map<std::string, TFirstCopy> digests;
    std::ifstream in(m_fileName, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        const size_t brace = line.find('{');
        if (brace == std::string::npos) continue;
        const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(line.substr(brace))).object();
        if (json.contains("recordtype") || json.value("status").toString() != "200") continue;
        const std::string digest = json.value("digest").toString().toStdString();
        if (digest.empty() || digests.count(digest)) continue;
        digests[digest] = {json.value("url").toString().toStdString(), json.value("date").toString().toStdString()};
    }
    return digests;
}

}  // namespace quarrow

#include "projects/stream_backup.h"

#include "platform/files.h"
#include "platform/registry_storage.h"

#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace quarrow {

void ReplaceWithCopy(const std::string& source, const std::string& target) {
    const std::string tmp = target + ".new";
    ::unlink(tmp.c_str());
    if (::link(source.c_str(), tmp.c_str()) != 0) {
        if (!QFile::copy(QString::fromStdString(source), QString::fromStdString(tmp))) return;
        QFile::setPermissions(QString::fromStdString(tmp), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        SyncFile(tmp);
    }
    if (std::rename(tmp.c_str(), target.c_str()) != 0) ::unlink(tmp.c_str());
}

std::string KeepDamagedCopy(const std::string& file) {
    std::string data;
    if (ReadWholeFile(file, data) != 0) return {};
    // A damaged file stays until the user acts, and every start meets it
    // again: a copy of the same bytes that exists already is that copy.
    const std::string base = file + ".damaged";
    for (int i = 0; i < 1000; ++i) {
        const std::string name = i == 0 ? base : base + "." + std::to_string(i);
        std::string existing;
        if (ReadWholeFile(name, existing) != 0) break;
        if (existing == data) return name;
    }
    return KeepNumberedCopy(base, data);
}

void SyncDirectory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace quarrow

#include "projects/stream_backup.h"

#include "platform/files.h"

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
    std::string copy = file + ".damaged";
    for (int i = 1; FileExists(copy) && i < 1000; ++i) copy = file + ".damaged." + std::to_string(i);
    if (FileExists(copy)) return {};
    if (!QFile::copy(QString::fromStdString(file), QString::fromStdString(copy))) return {};
    QFile::setPermissions(QString::fromStdString(copy), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return copy;
}

void SyncDirectory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace quarrow

#include "projects/stream_backup.h"

#include "platform/files.h"

#include <QFile>

#include <cstdio>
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

}  // namespace quarrow

/*
 * Finds the program's data, config and download folders, creating the first two, with QUARROW_HOME
 * standing in for both; also joins path parts with single slashes.
 */
#include "platform/paths.h"

#include <QDir>
#include <QStandardPaths>

namespace quarrow {

namespace {

// Empty when QUARROW_HOME is unset or empty, which selects the standard locations instead.
std::string homeOverride() {
    const QByteArray home = qgetenv("QUARROW_HOME");
    return home.isEmpty() ? std::string() : QDir::cleanPath(QString::fromLocal8Bit(home)).toStdString();
}

// Creates dir and any missing parents; cleanPath drops a trailing "/" from what is returned.
std::string ensureDir(const QString& dir) {
    QDir().mkpath(dir);
    return QDir::cleanPath(dir).toStdString();
}

}  // namespace

std::string DataDir() {
    const std::string home = homeOverride();
    if (!home.empty()) return ensureDir(QString::fromStdString(home));
    return ensureDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Quarrow");
}

std::string ConfigDir() {
    const std::string home = homeOverride();
    if (!home.empty()) return ensureDir(QString::fromStdString(home));
    return ensureDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Quarrow");
}

std::string DefaultDownloadDir() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // With no standard download location, "Downloads" under the home folder is used.
    if (base.isEmpty()) base = QDir::homePath() + "/Downloads";
    return WithTrailingSlash(QDir::cleanPath(base + "/Quarrow").toStdString());
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    std::string out = dir;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    size_t start = 0;
    while (start < name.size() && name[start] == '/') ++start;
    if (out != "/") out += '/';
    out.append(name, start, std::string::npos);
    return out;
}

std::string WithTrailingSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace quarrow

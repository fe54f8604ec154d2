#pragma once
// What a copy's stored pages link to, read as a browser resolves it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace quarrow::test {

inline QByteArray readStored(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every href and src of a stored page, resolved against its folder, that
// names no stored file.
inline QStringList brokenLinks(const QString& page) {
    QStringList broken;
    static const QRegularExpression link("(?:href|src)=\"([^\"#]*)");
    const QDir folder = QFileInfo(page).dir();
    for (auto it = link.globalMatch(QString::fromUtf8(readStored(page))); it.hasNext();) {
        const QString target = it.next().captured(1);
        if (!QFileInfo(folder.filePath(target)).isFile()) broken << target;
    }
    return broken;
}

}  // namespace quarrow::test

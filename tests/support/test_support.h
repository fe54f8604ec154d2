#pragma once
// Shared helpers for the QtTest programs.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>
#include <string>

namespace quarrow::test {

// Points $QUARROW_HOME at a fresh temporary directory for the life of the
// object and restores the previous value afterwards.
class TempHome {
public:
    TempHome() : m_old(qgetenv("QUARROW_HOME")), m_hadOld(qEnvironmentVariableIsSet("QUARROW_HOME")) {
        qputenv("QUARROW_HOME", m_dir.path().toUtf8());
    }
    ~TempHome() {
        if (m_hadOld) qputenv("QUARROW_HOME", m_old);
        else qunsetenv("QUARROW_HOME");
    }
    std::string path() const { return m_dir.path().toStdString(); }
    std::string file(const std::string& name) const { return path() + "/" + name; }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
    bool m_hadOld;
};

inline QByteArray readAll(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline bool writeAll(const std::string& path, const QByteArray& data) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(data) == data.size();
}

}  // namespace quarrow::test

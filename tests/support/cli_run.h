#pragma once
// Running the built quarrow-cli in a test, with hand-written settings and
// databases in its data directory.
#include "support/test_support.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace quarrow::test {

struct CliRun {
    int status = -1;
    QString out, err;
};

// Runs quarrow-cli with args; temporary files go to tmpDir when given.
inline CliRun runCli(const QStringList& args, const QString& tmpDir = {}, int timeoutMs = 60000) {
    QProcess p;
    if (!tmpDir.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", tmpDir);
        p.setProcessEnvironment(env);
    }
    p.start(QUARROW_CLI, args);
    CliRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = "timed out";
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A settings file for the data directory home: the download directory, few
// retries and a short time-out, plus extra value lines ("\"Name\"=dword:...").
inline bool writeSettings(const std::string& home, const QString& downloadDir, const QString& extra = {}) {
    return writeAll(home + "/registry.reg",
                    ("Windows Registry Editor Version 5.00\r\n\r\n"
                     "[HKEY_CURRENT_USER\\SOFTWARE\\Mirevon\\Quarrow\\Parameters]\r\n"
                     "\"PathPrefix\"=\"" + downloadDir + "/\"\r\n"
                     "\"ConnRetries\"=dword:00000002\r\n"
                     "\"TimeOut\"=dword:00002710\r\n" + extra)
                        .toUtf8());
}

// A database with one folder "Sites" stored under downloadDir, holding one
// Project (IID 1) whose key lines are given ("URL=...", "Lev=...").
inline bool writeOneProjectDatabase(const std::string& home, const QString& downloadDir,
                                    const QStringList& projectKeys) {
    QString text = "Stream 1.1 File\r\nObjectsCount=2\r\n"
                   "[Object]\r\nType=1\r\nText=Sites\r\nLevl=0\r\nDir=" + downloadDir + "/\r\nCount=1\r\n"
                   "[Object]\r\nType=0\r\nIID=1\r\nCaption=Site\r\n";
    for (const QString& key : projectKeys) text += key + "\r\n";
    return writeAll(home + "/Kelvane.dat", text.toUtf8());
}

}  // namespace quarrow::test

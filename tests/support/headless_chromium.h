#pragma once
// Headless Chromium for the tests that look at pages as a browser draws
// them: a fresh profile per run, its home and caches inside it, no network
// of its own beyond the page, no sandbox (tests may run as root).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace quarrow::test {

// The chromium program; empty when it is not installed.
inline QString chromiumProgram() { return QStandardPaths::findExecutable("chromium"); }

// The profile preferences of a browser that runs no scripts. (The
// --blink-settings=scriptEnabled=false switch makes headless Chromium 156
// write no screenshot at all.)
inline const char kScriptsOffPreferences[] = R"({"profile": {"default_content_setting_values": {"javascript": 2}}})";

// Runs chromium with these arguments after the common ones; its standard
// output, or nothing when it did not finish within timeoutMs. preferences,
// when given, is the fresh profile's Preferences file.
inline std::optional<QByteArray> runHeadlessChromium(const QString& program, const QStringList& arguments,
                                                     int timeoutMs, const QByteArray& preferences = {}) {
    QTemporaryDir profile;
    if (!preferences.isEmpty()) {
        QDir(profile.path()).mkpath("Default");
        QFile file(profile.filePath("Default/Preferences"));
        if (!file.open(QIODevice::WriteOnly) || file.write(preferences) != preferences.size()) return std::nullopt;
    }
    QProcess p;
    // Chromium keeps some files under the home folder whatever its profile: they go with the profile.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", profile.path());
    env.insert("XDG_CONFIG_HOME", profile.filePath("config"));
    env.insert("XDG_CACHE_HOME", profile.filePath("cache"));
    p.setProcessEnvironment(env);
    p.start(program, QStringList{"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                 "--disable-dev-shm-usage", "--user-data-dir=" + profile.path()} +
                         arguments);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

}  // namespace quarrow::test

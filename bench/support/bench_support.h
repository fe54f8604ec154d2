#pragma once
// Pieces every benchmark needs: a small deterministic generator (every run
// measures the same data) and nginx on a loopback port of its own (the
// tests' harness retries a port another program holds), set up for
// measuring rather than for checking: no access log, sendfile on.
#include "support/server_process.h"

#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace quarrow::bench {

class BenchRng {
public:
    explicit BenchRng(uint64_t seed) : m_state(seed) {}
    uint32_t next() {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(m_state >> 33);
    }
    std::size_t below(std::size_t n) { return next() % n; }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    template <std::size_t N>
    const char* pick(const char* const (&list)[N]) { return list[below(N)]; }

private:
    uint64_t m_state;
};

class BenchNginx : public test::ServerProcess {
public:
    struct Options {
        bool keepAlive = true;     // false: every request on a connection of its own
        QString types;             // a "types { ... }" block; none: everything is application/octet-stream
        bool workerPerCore = false;  // worker_processes auto, for many connections
        QString certificate, key;    // PEM files: https instead of http
    };
    explicit BenchNginx(const QString& root) : m_root(root) {}
    BenchNginx(const QString& root, Options options) : m_root(root), m_options(std::move(options)) {}
    QString url() const {
        return (m_options.certificate.isEmpty() ? "http://127.0.0.1:" : "https://127.0.0.1:") + QString::number(port()) + "/";
    }

protected:
    QString name() const override { return "nginx"; }
    QString program() const override {
        return QStandardPaths::findExecutable("nginx", {"/usr/sbin", "/usr/bin", "/sbin"});
    }
    QStringList arguments() const override { return {"-p", dir(), "-c", path("nginx.conf"), "-e", path("error.log")}; }
    QStringList logFiles() const override { return {path("error.log")}; }
    bool prepare(QString* error) override {
        const QString d = dir();
        QString conf = "daemon off;\n";
        conf += m_options.workerPerCore ? "worker_processes auto;\n" : "master_process off;\nworker_processes 1;\n";
        if (::geteuid() == 0) conf += "user root root;\n";
        conf += "pid " + d + "/nginx.pid;\nerror_log " + d + "/error.log error;\n";
        conf += "events { worker_connections 4096; }\nhttp {\n";
        if (!m_options.types.isEmpty()) conf += "  " + m_options.types + "\n";
        conf += "  default_type application/octet-stream;\n  access_log off;\n  sendfile on;\n";
        conf += m_options.keepAlive ? "  keepalive_requests 100000;\n" : "  keepalive_timeout 0;\n";
        for (const char* t : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            conf += QString("  %1_temp_path %2/tmp_%1;\n").arg(t, d);
        conf += "  server {\n    listen 127.0.0.1:" + QString::number(port()) + (m_options.certificate.isEmpty() ? "" : " ssl");
        conf += ";\n    root " + m_root + ";\n";
        if (!m_options.certificate.isEmpty())
            conf += "    ssl_certificate " + m_options.certificate + ";\n    ssl_certificate_key " + m_options.key + ";\n";
        conf += "  }\n}\n";
        if (test::writeFileUnder(d, "nginx.conf", conf.toUtf8())) return true;
        *error = "cannot write nginx.conf";
        return false;
    }

private:
    QString m_root;
    Options m_options;
};

}  // namespace quarrow::bench

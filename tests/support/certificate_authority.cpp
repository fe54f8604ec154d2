/*
 * Makes a certificate authority in a temporary directory and issues server certificates from it,
 * all by running the openssl command. The constructor writes the authority's self-signed
 * certificate and its key, and ok() reports whether that worked. issue() writes each server
 * certificate and key into the same directory, signing with the authority's key unless the kind is
 * SelfSigned. Every command goes through openssl(), which keeps the failing command and its output
 * in m_error.
 */
#include "support/certificate_authority.h"

#include <QFile>
#include <QProcess>

namespace quarrow::test {

namespace {
// Options shared by every request: a new P-256 elliptic-curve key, written unencrypted.
const QStringList kKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"};
}

CertificateAuthority::CertificateAuthority() {
    m_ok = m_dir.isValid() && openssl(QStringList{"req", "-x509"} + kKey +
                                      QStringList{"-keyout", m_dir.filePath("ca.key"), "-out", certificateFile(),
                                                  "-days", "30", "-subj", "/CN=Quarrow Test Authority"});
}

bool CertificateAuthority::openssl(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("openssl", arguments);
    // Fails on a 60-second time-out, a crash or a nonzero exit code; merged channels put standard
    // error into readAll().
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = "openssl " + arguments.join(' ') + ": " + QString::fromLocal8Bit(process.readAll()) + process.errorString();
        return false;
    }
    return true;
}

CertificateAuthority::Issued CertificateAuthority::issue(Kind kind) {
    const QString name = QString("server%1").arg(m_serial++);
    Issued out{m_dir.filePath(name + ".pem"), m_dir.filePath(name + ".key")};
    // OtherHost names only other.example; every other kind covers localhost and both loopback
    // addresses.
    const QString names = kind == OtherHost ? "DNS:other.example" : "DNS:localhost,IP:127.0.0.1,IP:::1";
    const QString subject = kind == OtherHost ? "/CN=other.example" : "/CN=localhost";
    if (kind == SelfSigned) {
        if (!openssl(QStringList{"req", "-x509"} + kKey +
                     QStringList{"-keyout", out.Key, "-out", out.Certificate, "-days", "30", "-subj", subject,
                                 "-addext", "subjectAltName=" + names}))
            return {};
        return out;
    }
    const QString request = m_dir.filePath(name + ".csr");
    // The x509 signing step takes its extensions only from this file, so the subjectAltName line
    // is written here first.
    const QString extensions = m_dir.filePath(name + ".ext");
    QFile ext(extensions);
    if (!ext.open(QIODevice::WriteOnly) || ext.write(("subjectAltName=" + names + "\n").toUtf8()) < 0) return {};
    ext.close();
    if (!openssl(QStringList{"req"} + kKey + QStringList{"-keyout", out.Key, "-out", request, "-subj", subject}))
        return {};
    // "-days -1" ends the certificate a day before it begins: expired now.
    if (!openssl({"x509", "-req", "-in", request, "-CA", certificateFile(), "-CAkey", m_dir.filePath("ca.key"),
                  "-set_serial", QString::number(m_serial), "-days", kind == Expired ? "-1" : "30", "-extfile",
                  extensions, "-out", out.Certificate}))
        return {};
    return out;
}

}  // namespace quarrow::test

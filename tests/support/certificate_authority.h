#pragma once
// A certificate authority made with the openssl command for one test, and
// server certificates it issues (or that nobody issued). Keys are P-256:
// quick to make.
#include <QString>
#include <QTemporaryDir>

namespace quarrow::test {

class CertificateAuthority {
public:
    struct Issued {
        QString Certificate;  // PEM file
        QString Key;          // PEM file
    };
    enum Kind {
        Valid,        // for 127.0.0.1, ::1 and localhost, signed by the authority
        Expired,      // the same, past its end
        OtherHost,    // for other.example only
        SelfSigned,   // for 127.0.0.1, signed by itself
    };

    // Makes the authority; ok() tells whether openssl could.
    CertificateAuthority();
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    // The authority's certificate: what SSL_CERT_FILE names for the client.
    QString certificateFile() const { return m_dir.filePath("ca.pem"); }
    // A server certificate of the kind (empty files on failure: see error()).
    Issued issue(Kind kind);

private:
    bool openssl(const QStringList& arguments);

    QTemporaryDir m_dir;
    bool m_ok = false;
    QString m_error;
    int m_serial = 1;
};

}  // namespace quarrow::test

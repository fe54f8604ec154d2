// Addresses as quarrow-cli shows them: a password never reaches the terminal.
#include "cli/shown_address.h"

#include <QtTest>

using quarrow::cli::ShownAddress;

class TestShownAddress : public QObject {
    Q_OBJECT

private slots:
    void masksPasswords_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("login") << "http://joe:secret@example.org/a" << "http://joe:****@example.org/a";
        QTest::newRow("@ in the password") << "ftp://joe:se@cret@example.org/" << "ftp://joe:****@example.org/";
        QTest::newRow("user without password") << "http://joe@example.org/" << "http://joe@example.org/";
        QTest::newRow("@ only in the path") << "http://example.org/mail@x" << "http://example.org/mail@x";
        QTest::newRow("@ only in the query") << "http://example.org?to=a@b.c" << "http://example.org?to=a@b.c";
        QTest::newRow("port, no login") << "http://example.org:8080/" << "http://example.org:8080/";
        QTest::newRow("a caption, not an address") << "My site" << "My site";
    }
    void masksPasswords() {
        QFETCH(QString, text);
        QTEST(QString::fromStdString(ShownAddress(text.toStdString())), "shown");
    }
};

QTEST_GUILESS_MAIN(TestShownAddress)
#include "test_shown_address.moc"

// The manual page and the bash completion of quarrow-cli, as a user meets
// them: installed by "cmake --install", the page read with man (groff's
// warnings on) and holding every command and option that --help shows, the
// completion function run by bash with the words of a command line.
#include "support/cli_run.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using quarrow::test::CliRun;
using quarrow::test::runCli;

namespace {

// Status -1 stands for a timeout or a crash, so every check for status 0 fails on either.
struct Ran {
    int status = -1;
    QString out, err;
};

Ran run(const QString& program, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Ran r;
    // After 60 seconds the process is killed, and the empty Ran goes back with no output.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The subcommands the manual page and the completion must both know.
const QStringList kCommands = {"get", "start", "resume", "list", "serve", "schedule", "show", "set"};

}  // namespace

class TestHelpDocuments : public QObject {
    Q_OBJECT

    QTemporaryDir m_prefix;
    // Both paths lie under the temporary prefix that initTestCase installs into.
    QString manualPage() const { return m_prefix.filePath("share/man/man1/quarrow-cli.1"); }
    QString completion() const { return m_prefix.filePath("share/bash-completion/completions/quarrow-cli"); }

    // Runs the completion function for words (the last is the one being
    // completed) and returns what it offers.
    QStringList complete(const QStringList& words, const QString& home = {}) const {
        QString array;
        // Each word goes in single quotes so that an empty word stays an element: {"quarrow-cli",
        // ""} gives COMP_WORDS=( 'quarrow-cli' '') and COMP_CWORD=1.
        for (const QString& w : words) array += " '" + w + "'";
        const QString script = "source '" + completion() + "'\nCOMP_WORDS=(" + array +
                               ")\nCOMP_CWORD=" + QString::number(words.size() - 1) +
                               "\n_quarrow_cli\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The function asks quarrow-cli for Project names and keys.
        env.insert("PATH", QFileInfo(QUARROW_CLI).absolutePath() + ":" + env.value("PATH"));
        if (!home.isEmpty()) env.insert("QUARROW_HOME", home);
        const Ran r = run("bash", {"--norc", "-c", script}, env);
        // Anything on standard error counts as a failure, and the message comes back as the only
        // offer so that the offer checks print it.
        if (r.status != 0 || !r.err.isEmpty()) return {"(bash failed: " + r.err + ")"};
        return r.out.split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase() {
        // Only the cli-help component is installed, which is enough for the page and the
        // completion script.
        const Ran install = run(QUARROW_CMAKE, {"--install", QUARROW_BUILD_DIR, "--component", "cli-help",
                                                "--prefix", m_prefix.path()});
        QVERIFY2(install.status == 0, qPrintable(install.out + install.err));
        QVERIFY(QFile::exists(manualPage()));
        QVERIFY(QFile::exists(completion()));
    }

    // man renders the page without a warning, and it holds every command,
    // every option each command's --help lists, and every key of show/set.
    void manualPageRendersAndCoversTheHelp() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LANG", "C");
        env.insert("LC_ALL", "C");
        env.insert("MANWIDTH", "2000");  // no line breaks inside option names
        const Ran man = run("man", {"--warnings", "-l", manualPage()}, env);
        QVERIFY2(man.status == 0, qPrintable(man.err));
        QVERIFY2(man.err.isEmpty(), qPrintable(man.err));
        // man marks bold and underline by overstriking, a character followed by a backspace and
        // then the shown one; dropping each character-plus-backspace pair leaves plain text.
        const QString page = QString(man.out).remove(QRegularExpression(".\b"));
        // The lookbehind keeps a hyphen inside a word, as in load-cookies, from starting a match
        // of its own.
        static const QRegularExpression option("(?<![\\w-])(--[a-z][a-z0-9-]*|-[a-zA-Z])\\b");
        for (const QString& command : kCommands) {
            QVERIFY2(page.contains(command), qPrintable(command));
            const CliRun help = runCli({command, "--help"});
            QCOMPARE(help.status, 0);
            // The option lines of the help: "  -l, --level <LEVEL>  Follow ...".
            int options = 0;
            for (const QString& line : help.out.split('\n')) {
                if (!line.startsWith("  -")) continue;
                // Splitting "  -l, --level <LEVEL>  Follow ..." on double blanks gives "", "-l,
                // --level <LEVEL>" and the description, so section 1 is the option column alone.
                for (const QRegularExpressionMatch& m : option.globalMatch(line.section("  ", 1, 1)))
                    QVERIFY2(page.contains(m.captured(1)), qPrintable(command + ": " + m.captured(1)));
                ++options;
            }
            QVERIFY2(options >= 2, qPrintable(command));  // --home and --help at least
            // The command's own text, word for word.
            const QString description = help.out.section("\n\n", 1, 1).simplified();
            QVERIFY2(page.simplified().contains(description), qPrintable(description));
        }
        const CliRun keys = runCli({"show", "--keys"});
        for (const QString& key : keys.out.split('\n', Qt::SkipEmptyParts))
            QVERIFY2(page.contains(key + " = "), qPrintable(key));
    }

    void completionOffersCommandsOptionsAndProjects_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("offered");  // each must be among the offers
        QTest::addColumn<QStringList>("notOffered");
        // Each row gives the command-line words, the last of them being completed, then offers
        // that must appear and offers that must not.
        QTest::newRow("commands") << QStringList{"quarrow-cli", ""} << kCommands << QStringList{"--level"};
        QTest::newRow("commands after --home") << QStringList{"quarrow-cli", "--home", "/tmp", "s"}
                                               << QStringList{"start", "serve", "schedule", "show", "set"}
                                               << QStringList{"get", "list"};
        QTest::newRow("options of get") << QStringList{"quarrow-cli", "get", "--l"}
                                        << QStringList{"--level", "--load-cookies"} << QStringList{"--port", "--names"};
        QTest::newRow("options of serve") << QStringList{"quarrow-cli", "serve", "-"}
                                          << QStringList{"--port", "--home", "--help"} << QStringList{"--level"};
        QTest::newRow("values of --translate") << QStringList{"quarrow-cli", "get", "--translate", "o"}
                                               << QStringList{"online", "offline"} << QStringList{"none"};
        QTest::newRow("Project names") << QStringList{"quarrow-cli", "show", ""} << QStringList{"Sites/Site"}
                                       << QStringList{};
        // For set, keys are offered with a trailing "=", while for show they are offered bare.
        QTest::newRow("keys after the Project") << QStringList{"quarrow-cli", "set", "Sites/Site", "qu"}
                                                << QStringList{"quota="} << QStringList{"level="};
        QTest::newRow("Projects after an option's value") << QStringList{"quarrow-cli", "start", "-c", "2", "Si"}
                                                          << QStringList{"Sites/Site"} << QStringList{};
        QTest::newRow("no keys for show's Project") << QStringList{"quarrow-cli", "show", "-h", "Sites/Site", "le"}
                                                    << QStringList{"level"} << QStringList{"level="};
        QTest::newRow("commands of help") << QStringList{"quarrow-cli", "help", "re"} << QStringList{"resume"}
                                          << QStringList{"get"};
    }
    void completionOffersCommandsOptionsAndProjects() {
        QFETCH(QStringList, words);
        QFETCH(QStringList, offered);
        QFETCH(QStringList, notOffered);
        quarrow::test::TempHome home;
        QTemporaryDir download;
        // Every row gets a fresh home holding one Project named Sites/Site, which the completion
        // lists by running quarrow-cli.
        QVERIFY(quarrow::test::writeSettings(home.path(), download.path()));
        QVERIFY(quarrow::test::writeOneProjectDatabase(home.path(), download.path(), {"URL=http://127.0.0.1:9/"}));
        const QStringList offers = complete(words, QString::fromStdString(home.path()));
        for (const QString& o : offered) QVERIFY2(offers.contains(o), qPrintable(offers.join(' ')));
        for (const QString& o : notOffered) QVERIFY2(!offers.contains(o), qPrintable(offers.join(' ')));
    }

    // A name with a blank comes back quoted for the shell, so that it stays one word.
    void projectNamesAreQuotedForTheShell() {
        quarrow::test::TempHome home;
        QTemporaryDir download;
        QVERIFY(quarrow::test::writeSettings(home.path(), download.path()));
        // A group "My Sites" holding one site "A site", so the completed path has a blank in each
        // part.
        QVERIFY(quarrow::test::writeAll(home.file("Kelvane.dat"),
                                        "Stream 1.1 File\r\nObjectsCount=2\r\n[Object]\r\nType=1\r\nText=My Sites\r\n"
                                        "Levl=0\r\nDir=\r\nCount=1\r\n[Object]\r\nType=0\r\nIID=1\r\nCaption=A "
                                        "site\r\nURL=http://127.0.0.1:9/\r\n"));
        // The blanks come back escaped with backslashes, so bash keeps the path as one word.
        QCOMPARE(complete({"quarrow-cli", "start", "My"}, QString::fromStdString(home.path())),
                 QStringList{"My\\ Sites/A\\ site"});
    }
};

QTEST_GUILESS_MAIN(TestHelpDocuments)
#include "test_help_documents.moc"

// Program settings: defaults written into a new key, the special load rules,
// the older key locations, the hidden proxy login and the browser look-ups.
#include "platform/paths.h"
#include "platform/registry.h"
#include "shell/browsers.h"
#include "config/main_window_values.h"
#include "shell/params_record.h"
#include "config/settings.h"
#include "config/ui_strings.h"
#include "support/test_support.h"

#include <QtTest>

using namespace quarrow;

// Runs the settings tests on the shared globals (Params, DownloadDirs, UAgent, HTTPUser, HTTPPass,
// UIStrings). Each test builds its own store in a temporary home, so no test depends on files left
// by another.
class TestSettings : public QObject {
    Q_OBJECT

    // A store with one key holding the given values, written as .reg text.
    static std::unique_ptr<Registry> storeWith(const test::TempHome& home, const std::string& regText) {
        // Puts the regedit export header in front of the given sections, so the Registry
        // constructed below reads the text as if it were an exported store.
        test::writeAll(home.file("registry.reg"),
                       QByteArray::fromStdString("Windows Registry Editor Version 5.00\r\n\r\n" + regText));
        // The store reads the file it was given. The caller owns the returned store and keeps it
        // alive while it uses any key opened from it.
        return std::make_unique<Registry>(home.file("registry.reg"));
    }

private slots:
    // On a store with no settings key at all, StartUpSettings must fill every global with its
    // default and also write each default into a newly created key.
    void emptyKeyReceivesEveryDefault() {
        test::TempHome home;
        Registry reg(home.file("registry.reg"));
        StartUpSettings(reg);
        QCOMPARE(Params.PathPrefix, DefaultDownloadDir());
        QCOMPARE(DownloadDirs, std::vector<std::string>{DefaultDownloadDir()});
        QCOMPARE(UAgent, std::string("Quarrow/1.1"));
        QCOMPARE(Params.DefaultDoc, std::string("default.htm"));
        QCOMPARE(Params.HTTPCount, 10);
        QCOMPARE(Params.TimeOut, 300000);

        // The last argument is false, so the key is only opened, not created. If it exists,
        // StartUpSettings must have created it.
        auto key = reg.OpenKey(RegRoot::CurrentUser, kSettingsKeyPath, false);
        QVERIFY(key);
        const char* names[] = {"PathPrefix", "UseLog", "UseProxy", "ProxyType", "TimeOut", "ProxyAddr",
                               "ProxyPort", "FTPProxy", "FTPPrxAddr", "FTPPrxPort", "HTTPCount", "DefaultDoc",
                               "OnDrop", "AcceptDrop", "SysTray", "HTTPUser", "HTTPPass", "UAgent", "Pause",
                               "HTTPPort", "HTTPStart", "FConnect", "FProgress", "FDisconnect", "FDetails",
                               "TrackLog", "LogClear", "LogLimit", "EntryName", "AConnect", "ADisconn",
                               "ADiscTime", "Retries", "ConnRetries", "LowMemory", "DiskSpace", "DDs",
                               "IECookies", "FTPPasv", "KeepAlive", "TransferDeadline", "UnsizedLimit"};
        // The value's name is the failure message, so a missing default names itself.
        for (const char* n : names) QVERIFY2(key->ValueExists(n), n);
        // URLPrefix and the older Retry value are never written as defaults. Retry is only read
        // and then removed (see specialLoadRules).
        QVERIFY(!key->ValueExists("URLPrefix"));
        QVERIFY(!key->ValueExists("Retry"));
        QCOMPARE(key->ReadInteger("HTTPPort"), 800);
        QCOMPARE(key->ReadBool("HTTPStart"), true);
        // A user name that is hidden but empty is stored as the marker character alone.
        QCOMPARE(key->ReadString("HTTPUser"), std::string("\x01"));
        QCOMPARE(key->ReadBool("KeepAlive"), false);

        // The written defaults survive a save and a fresh load.
        QVERIFY(reg.Save());
        // A second Registry on the same file shows that Save wrote the new key to disk, not just
        // to memory.
        Registry again(home.file("registry.reg"));
        QVERIFY(again.KeyExists(RegRoot::CurrentUser, kSettingsKeyPath));
    }

    // Each row gives the .reg values placed under the settings key, the setting to inspect by
    // name, and that setting's expected value as text.
    void specialLoadRules_data() {
        QTest::addColumn<QString>("values");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // When a proxy is in use, a ProxyType of 0 is read as 1. When no proxy is in use, the
        // stored type, here 2, stays.
        QTest::newRow("UseProxy with ProxyType 0 becomes 1")
            << "\"UseProxy\"=dword:00000001\n\"ProxyType\"=dword:00000000\n" << "ProxyType" << "1";
        QTest::newRow("UseProxy off keeps SOCKS")
            << "\"UseProxy\"=dword:00000000\n\"ProxyType\"=dword:00000002\n" << "ProxyType" << "2";
        // The older boolean Retry overrides any Retries stored next to it: true gives 0 (the 5 is
        // dropped) and false gives 1.
        QTest::newRow("Retry true gives Retries 0") << "\"Retry\"=dword:00000001\n\"Retries\"=dword:00000005\n"
                                                    << "Retries" << "0";
        QTest::newRow("Retry false gives Retries 1") << "\"Retry\"=dword:00000000\n" << "Retries" << "1";
        // A LogLimit of 0 is not taken as it is; it reads as 5000.
        QTest::newRow("LogLimit 0 reads 5000") << "\"LogLimit\"=dword:00000000\n" << "LogLimit" << "5000";
        // Over-long text is cut on load: 60 characters of ProxyAddr become 50 and 35 of DefaultDoc
        // become 30.
        QTest::newRow("ProxyAddr cut to 50")
            << QString("\"ProxyAddr\"=\"%1\"\n").arg(QString(60, 'a')) << "ProxyAddr" << QString(50, 'a');
        QTest::newRow("DefaultDoc cut to 30")
            << QString("\"DefaultDoc\"=\"%1\"\n").arg(QString(35, 'd')) << "DefaultDoc" << QString(30, 'd');
        // Empty DefaultDoc and PathPrefix fall back to their defaults instead of staying empty.
        QTest::newRow("empty DefaultDoc") << "\"DefaultDoc\"=\"\"\n" << "DefaultDoc" << "default.htm";
        QTest::newRow("empty PathPrefix") << "\"PathPrefix\"=\"\"\n" << "PathPrefix"
                                          << QString::fromStdString(DefaultDownloadDir());
        QTest::newRow("PathPrefix gets a final slash") << "\"PathPrefix\"=\"/srv/sites\"\n" << "PathPrefix"
                                                       << "/srv/sites/";
        QTest::newRow("URLPrefix lower-cased") << "\"URLPrefix\"=\"/Mirror/\"\n" << "URLPrefix" << "/mirror/";
        // Only an older agent string of the program itself is replaced, whatever its case. Another
        // browser's string, or an empty one, is kept as stored.
        QTest::newRow("older user agent replaced") << "\"UAgent\"=\"QUARROW/1.0\"\n" << "UAgent" << "Quarrow/1.1";
        QTest::newRow("other browser's agent kept") << "\"UAgent\"=\"Mozilla/4.0\"\n" << "UAgent" << "Mozilla/4.0";
        QTest::newRow("anonymous agent kept") << "\"UAgent\"=\"\"\n" << "UAgent" << "";
        QTest::newRow("plain HTTPUser used unchanged") << "\"HTTPUser\"=\"alice\"\n" << "HTTPUser" << "alice";
        // The password is stored as hex(1) wide-string data in the hidden form. The loader must
        // turn it back into the plain text given as expected.
        QTest::newRow("encoded HTTPPass decoded") << "\"HTTPPass\"=hex(1):01,00,42,00,47,00,43,00,47,00,44,00,47,00,00,00\n" << "HTTPPass" << "abc";
        // A string where HTTPCount expects a number is reported and skipped. DiskSpace, which
        // comes after it, must still be read.
        QTest::newRow("wrong type keeps default, later values still read")
            << "\"HTTPCount\"=\"many\"\n\"DiskSpace\"=dword:00000009\n" << "DiskSpace" << "9";
    }
    void specialLoadRules() {
        QFETCH(QString, values);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        test::TempHome home;
        auto reg = storeWith(home, "[HKEY_CURRENT_USER\\SOFTWARE\\Mirevon\\Quarrow\\Parameters]\n" +
                                       values.toStdString());
        std::vector<std::string> problems;
        // Load problems go into this list instead of being shown, so the test can check them.
        StartUpSettings(*reg, &problems);
        // Maps each row's field name to the loaded value as text, so one body checks every row.
        // at() throws for an unknown name.
        const std::map<QString, std::string> actual = {
            {"ProxyType", std::to_string(Params.ProxyType)}, {"Retries", std::to_string(Params.Retries)},
            {"LogLimit", std::to_string(Params.LogLimit)},   {"ProxyAddr", Params.ProxyAddr},
            {"DefaultDoc", Params.DefaultDoc},               {"PathPrefix", Params.PathPrefix},
            {"URLPrefix", Params.URLPrefix},                 {"UAgent", UAgent},
            {"HTTPUser", HTTPUser},                          {"HTTPPass", HTTPPass},
            {"DiskSpace", std::to_string(Params.DiskSpace)},
        };
        QCOMPARE(QString::fromStdString(actual.at(field)), expected);
        auto key = reg->OpenKey(RegRoot::CurrentUser, kSettingsKeyPath, false);
        // Every load leaves the settings key without Retry, so the older value cannot override
        // Retries again on the next start.
        QVERIFY(!key->ValueExists("Retry"));
        // Only the row with the string HTTPCount expects a problem: exactly one message with this
        // wording, and HTTPCount stays at its default of 10.
        if (values.contains("many")) {
            QCOMPARE(problems.size(), size_t(1));
            QCOMPARE(QString::fromStdString(problems[0]), QString("Invalid data type for 'HTTPCount'"));
            QCOMPARE(Params.HTTPCount, 10);
        }
    }

    // Hosts in the list may be separated by commas, semicolons, spaces or tabs. A host matches
    // only a whole listed name, in any case.
    void trustedHosts_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("empty list") << "" << "a.example" << false;
        QTest::newRow("listed, other case") << "intranet.local, A.Example;b" << "a.example" << true;
        QTest::newRow("a part of a name is not the name") << "example" << "a.example" << false;
        QTest::newRow("last in the list") << "x y\tz" << "z" << true;
    }
    void trustedHosts() {
        QFETCH(QString, list);
        QFETCH(QString, host);
        // Params is global, so the list is cleared after the check to keep it out of later tests.
        Params.TrustedHosts = list.toStdString();
        // QTEST compares the result with this row's "trusted" column.
        QTEST(CertificateTrusted(host.toStdString()), "trusted");
        Params.TrustedHosts.clear();
    }

    void hiddenTextRoundTrip() {
        // The hidden form is the marker followed by two characters per byte, so three bytes give
        // six.
        QCOMPARE(EncodeHiddenText("abc"), std::string("\x01" "BGCGDG"));
        // Round trips cover empty text, bytes above 0x7F, a byte equal to the marker and 200 bytes
        // of 0xFF.
        for (const std::string& s : {std::string(), std::string("p\xe4ss w\x01rd"), std::string(200, '\xff')})
            QCOMPARE(DecodeHiddenText(EncodeHiddenText(s)), s);
        QCOMPARE(DecodeHiddenText("\x01" "BGC"), std::string("a"));  // final unpaired character ignored
    }

    // A plain user name found in the store is used as it is on load. SaveSettings writes it back
    // in the hidden form.
    void plainHttpUserIsWrittenBackEncoded() {
        test::TempHome home;
        auto reg = storeWith(home, "[HKEY_CURRENT_USER\\SOFTWARE\\Mirevon\\Quarrow\\Parameters]\n"
                                   "\"HTTPUser\"=\"abc\"\n");
        // StartUpSettings returns the key it read from. Saving through that key updates the same
        // store.
        RegKey key = StartUpSettings(*reg);
        QCOMPARE(HTTPUser, std::string("abc"));
        SaveSettings(key);
        QCOMPARE(key.ReadString("HTTPUser"), std::string("\x01" "BGCGDG"));
        // SaveSettings adds no URLPrefix to a store that never had one.
        QVERIFY(!key.ValueExists("URLPrefix"));
    }

    // Each row puts the settings only under one older key, one for the current user and one for
    // the machine.
    void olderKeysAreReadThenSavedToOwnKey_data() {
        QTest::addColumn<QString>("section");
        QTest::newRow("older user key") << "HKEY_CURRENT_USER\\SOFTWARE\\Mirevon\\Ambrell\\Parameters";
        QTest::newRow("oldest machine key") << "HKEY_LOCAL_MACHINE\\SOFTWARE\\Oxmantle\\Drovane1\\Parameters";
    }
    void olderKeysAreReadThenSavedToOwnKey() {
        QFETCH(QString, section);
        test::TempHome home;
        auto reg = storeWith(home, "[" + section.toStdString() + "]\n\"HTTPCount\"=dword:00000003\n");
        RegKey key = StartUpSettings(*reg);
        QCOMPARE(Params.HTTPCount, 3);
        // Reading from an older key does not create the program's own key. The defaults that were
        // missing are written into the older key that was opened instead.
        QVERIFY(!reg->KeyExists(RegRoot::CurrentUser, kSettingsKeyPath));
        QVERIFY(key.ValueExists("PathPrefix"));  // missing defaults go to the key that was opened

        // Opening with create set to true makes the own key. SaveSettings then copies the loaded
        // values into it, here the older key's HTTPCount of 3.
        auto own = reg->OpenKey(RegRoot::CurrentUser, kSettingsKeyPath, true);
        SaveSettings(*own);
        QCOMPARE(own->ReadInteger("HTTPCount"), 3);
    }

    void downloadDirsSortedWithPathPrefix() {
        test::TempHome home;
        auto reg = storeWith(home, "[HKEY_CURRENT_USER\\SOFTWARE\\Mirevon\\Quarrow\\Parameters]\n"
                                   "\"PathPrefix\"=\"/b/\"\n"
                                   "\"DDs\"=hex(1):2f,00,63,00,2f,00,0d,00,0a,00,2f,00,61,00,2f,00,0d,00,0a,00,2f,00,"
                                   "63,00,2f,00,00,00\n");
        // DownloadDirs joins PathPrefix with the stored DDs list and sorts the result.
        RegKey key = StartUpSettings(*reg);
        QCOMPARE(DownloadDirs, (std::vector<std::string>{"/a/", "/b/", "/c/"}));
        SaveSettings(key);
        // The list is saved as lines, each ending in CRLF, the last one included.
        QCOMPARE(key.ReadString("DDs"), std::string("/a/\r\n/b/\r\n/c/\r\n"));
    }

    void mainWindowValuesWrittenIfMissing() {
        test::TempHome home;
        Registry reg(home.file("registry.reg"));
        RegKey key = StartUpSettings(reg);
        MainWindowValues v;
        // Loading writes every window value that is missing into the key, with its default.
        LoadMainWindowValues(v, key);
        for (const char* n : {"Left", "Top", "Width", "Height", "Maximized", "Browsers", "Viewers", "Editors",
                              "InternalBrowser", "MessagesPanel", "ProgressHeight", "PrTreeWidth", "AddressBar",
                              "ToolBar", "pgProjects", "pgMap", "StatusBar", "TextLabels", "GrayButtons",
                              "ShowMode", "ConfirmExit", "ConfirmDel", "ShowOnStart", "MapMode", "DblClkAction",
                              "bAutoSave", "iAutoSave", "Splash Window", "ExtendUI", "SmallIcons", "TreeSelected"})
            QVERIFY2(key.ValueExists(n), n);
        // These values are only read. Loading never writes a default for them.
        for (const char* n : {"ExtendX", "LVisible", "SMVisible", "WndProgress.Floating", "LogWindow.Floating"})
            QVERIFY2(!key.ValueExists(n), n);
        QCOMPARE(key.ReadInteger("ProgressHeight"), 53);
        QCOMPARE(key.ReadInteger("PrTreeWidth"), 272);
        // -1 for TreeSelected means no tree item is selected until one is saved.
        QCOMPARE(key.ReadInteger("TreeSelected"), -1);
        QCOMPARE(v.Log.Floating, true);
        QCOMPARE(v.Progress.Floating, false);
    }

    void mainWindowValuesRoundTrip() {
        test::TempHome home;
        Registry reg(home.file("registry.reg"));
        RegKey key = StartUpSettings(reg);
        MainWindowValues v;
        v.Left = 7;
        v.Maximized = true;
        v.Browsers = {"Firefox=/usr/bin/firefox", "Lynx=/usr/bin/lynx"};
        v.iAutoSave = 1;
        v.SplashWindow = false;
        v.TreeSelected = 4;
        v.Log.Floating = false;
        v.Log.Left = 11;
        v.Log.Height = 200;
        v.LastRunPos = "/usr/bin/quarrow";
        // Saving writes values that were never set here as well, such as LastRunPos and
        // ProjectsWidth.
        SaveMainWindowValues(v, key);
        QCOMPARE(key.ReadString("LastRunPos"), std::string("/usr/bin/quarrow"));
        QVERIFY(key.ValueExists("ProjectsWidth"));
        MainWindowValues back;
        LoadMainWindowValues(back, key);
        QCOMPARE(back.Left, 7);
        QCOMPARE(back.Maximized, true);
        QCOMPARE(back.Browsers, v.Browsers);
        QCOMPARE(back.iAutoSave, 1);
        QCOMPARE(back.SplashWindow, false);
        QCOMPARE(back.TreeSelected, 4);
        QCOMPARE(back.Log.Floating, false);
        // Reading saved bounds for the log window sets HasBounds, and the bounds themselves come
        // back unchanged.
        QVERIFY(back.Log.HasBounds);
        QCOMPARE(back.Log.Left, 11);
        QCOMPARE(back.Log.Height, 200);
    }

    void defaultBrowserCommand() {
        test::TempHome home;
        auto reg = storeWith(home,
                             "[HKEY_CLASSES_ROOT\\.htm]\n@=\"\"\n"
                             "[HKEY_CLASSES_ROOT\\.html]\n@=\"htmlfile\"\n"
                             "[HKEY_CLASSES_ROOT\\htmlfile\\shell\\open\\command]\n"
                             "@=\"/opt/web/browser -new %1\"\n");
        // The .htm class is empty, so the command comes from the class named by .html. The %1
        // placeholder is stripped and the space before it stays.
        QCOMPARE(DefaultBrowserCommand(*reg), std::string("/opt/web/browser -new "));
        // "a%1b%%c%" loses "%1", "%%" and the final lone "%", leaving "abc".
        QCOMPARE(StripPlaceholders("a%1b%%c%"), std::string("abc"));
    }

    void installedBrowsersFromStore() {
        test::TempHome home;
        const std::string exe = home.file("iexplore");
        // The store's icon path points at this file, so the browser is listed with it.
        test::writeAll(exe, "#!/bin/sh\n");
        auto reg = storeWith(home,
                             "[HKEY_CLASSES_ROOT\\CLSID\\{FBF23B42-E3F0-101B-8488-00AA003E56F8}\\DefaultIcon]\n"
                             "@=\" " + exe + " ,0\"\n"
                             "[HKEY_LOCAL_MACHINE\\Software\\Netscape\\Netscape Navigator\\4.7\\Main]\n"
                             "\"Install Directory\"=\"/nowhere\"\n");
        const auto found = FindInstalledBrowsers(*reg);
        QVERIFY(std::find(found.begin(), found.end(), "Internet Explorer=" + exe) != found.end());
        // An install directory that holds no browser still lists the version, with an empty path
        // after "=".
        QVERIFY(std::find(found.begin(), found.end(), "Netscape Communicator 4.7=") != found.end());
    }

    void uiStrings() {
        ResetUIStrings();
        // The table has 60 entries, indices 0 to 59. Index 60 is outside it and gives an empty
        // string.
        QCOMPARE(UIStrings.size(), size_t(60));
        QCOMPARE(UIString(0), std::string("Default"));
        QCOMPARE(UIString(6), std::string("Confirmaton"));
        QCOMPARE(UIString(47), std::string("Downloading"));
        QCOMPARE(UIString(59), std::string("Stop loading the file?"));
        QCOMPARE(UIString(60), std::string());
    }

    void paramsRecordCarriesSettings() {
        // Starts from the defaults, so values left by earlier tests do not reach the record.
        SetDefaultSettings();
        Params.ProxyAddr = std::string(70, 'x');
        Params.HTTPPort = 8123;
        const TParamsRecord r = MakeParamsRecord();
        // The record holds at most 50 characters of ProxyAddr, so 70 characters become 50.
        QCOMPARE(int(r.ProxyAddr.Length), 50);
        QCOMPARE(r.HTTPPort, 8123);
        QCOMPARE(std::string(r.PathPrefix), Params.PathPrefix);
        QCOMPARE(r.DefaultDoc.Str(), std::string("default.htm"));
    }
};

// Builds main without a GUI application. The .moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"

/*
 * Builds the Options dialog's category tree and its connection and proxy pages, and moves values
 * between the widgets and the settings: Params, the user agent and proxy login strings, and the
 * session's window values. The constructor creates every page, then Fill copies the stored values
 * in while m_loading is set, so the change handlers do nothing. UpdateEnabling then decides which
 * fields can be edited. Tool lists are edited in the m_tools copies and all other values stay in
 * the widgets, so nothing reaches the settings until accept runs Store. EditOptions runs the
 * dialog modally and, after OK, applies the new values to the engine and the local web server.
 */
#include "gui/dialogs/options_dialog.h"

#include "config/settings.h"
#include "config/ui_strings.h"
#include "engine/queue/queue_manager.h"
#include "gui/dialogs/folder_tree.h"
#include "gui/dialogs/property_widgets.h"
#include "gui/extras/language_windows.h"
#include "shell/program_session.h"
#include "search/search_index.h"
#include "viewer/tree_gate.h"
#include "viewer/web_server.h"

#include <QComboBox>
#include <QMessageBox>
#include <QTreeWidget>

namespace quarrow::gui {

// The combo box gets these captions in array order, so a combo index is also an index into this
// array. Fill picks the entry whose Agent equals the stored UAgent, and choosing an entry copies
// its Agent into the edit field.
const std::array<UserAgentItem, 9> kUserAgents{{
    {"Quarrow 1.1", "Quarrow/1.1"},
    {"Drovane 3.0", "Drovane/3.0"},
    {"Netscape Navigator 3.0", "Mozilla/3.0Gold (Win95; I)"},
    {"Netscape Communicator 4.0", "Mozilla/4.0 [en] (Win95; I)"},
    {"Netscape Communicator 4.5", "Mozilla/4.5 [en] (WinNT; I)"},
    {"Microsoft Internet Explorer 3.0", "Mozilla/2.0 (compatible; MSIE 3.0A; Windows 95)"},
    {"Microsoft Internet Explorer 4.0", "Mozilla/4.0 (compatible; MSIE 4.01; Windows 98)"},
    {"Microsoft Internet Explorer 5.0", "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)"},
    {"Anonymous", ""},
}};

namespace {

// Text of the UIString entry with number n, as a QString for hints and captions.
QString Hint(int n) { return QString::fromStdString(UIString(n)); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The number typed into a spin box, or fallback when it holds none.
int SpinNumber(const QSpinBox* spin, int fallback) { return NumberOr(spin->cleanText(), fallback); }

}  // namespace

TdlgOptions::TdlgOptions(QWidget* parent, ProgramSession& session)
    : PropertyFrame(parent, "Options"), m_session(session) {
    setObjectName("dlgOptions");
    // The three tool lists are copied here and edited only in these copies. Store writes them back
    // to the window values, so Cancel leaves the window's lists unchanged.
    m_tools = {session.window().Browsers, session.window().Viewers, session.window().Editors};

    // The AddNode calls follow TOptNode's order, from onConnection to onSecure. HTTPS is added
    // last, matching onSecure's place at the end of the enum, even though its node hangs under
    // Connection.
    QTreeWidgetItem* connection = AddNode(nullptr, "Connection", CreateConnectionPage(), Hint(34));
    QTreeWidgetItem* proxy = AddNode(connection, "Proxy Server", nullptr, {});
    AddNode(proxy, "HTTP", CreateHTTPProxyPage(), Hint(35));
    AddNode(proxy, "FTP", CreateFTPProxyPage(), Hint(35));
    QTreeWidgetItem* tools = AddNode(nullptr, "Tools", nullptr, {});
    // One page serves all three tool nodes. NodeSelected tells them apart and calls ShowToolList
    // with 0, 1 or 2.
    QWidget* toolsPage = CreateToolsPage();
    AddNode(tools, "External Browsers", toolsPage, Hint(40));
    AddNode(tools, "Viewers", toolsPage, Hint(42));
    AddNode(tools, "Editors", toolsPage, Hint(44));
    QTreeWidgetItem* advanced = AddNode(nullptr, "Advanced", CreateAdvancedPage(), Hint(38));
    AddNode(advanced, "Download Directory", CreateDownloadPage(), Hint(36));
    AddNode(advanced, "Disk Space", CreateDiskSpacePage(), Hint(37));
    AddNode(connection, "HTTPS", CreateSecurePage(), "Secure sites and kept connections");

    ApplyLanguage(this);  // before the settings go in
    // Fill needs every page built first, because it writes into widgets that the Create functions
    // above assign.
    Fill();
    CollapseAll();
    tree()->setFocus();
    // The dialog opens with the Connection node selected.
    SelectNode(onConnection);
    resize(760, 672);  // the Connection page's groups at their full height
}

// ---- Connection ----

QWidget* TdlgOptions::CreateConnectionPage() {
    // The page has four groups: connection counts and limits, script-rendered pages, the local web
    // server and identification. The member widgets created here are read by Fill, Store and
    // UpdateEnabling.
    auto* page = new QWidget;
    page->setObjectName("pgConnection");
    auto* layout = new QVBoxLayout(page);
    auto* box = new QGroupBox("Connection:", page);
    box->setObjectName("gbConnection");
    auto* grid = new QGridLayout(box);
    // Connection count 1 to 100, timeout 10 to 30000 seconds and pause 0 to 30000. Store falls
    // back to 10 connections and 300 seconds when a field holds no number.
    edtOChanels = MakeSpin(box, "edtOChanels", 1, 100);
    edtOTimeout = MakeSpin(box, "edtOTimeout", 10, 30000, 20);
    edtOPause = MakeSpin(box, "edtOPause", 0, 30000);
    cbRetries = MakeCheck(box, "cbRetries", "Limit number of retries to:");
    edtORetries = MakeSpin(box, "edtORetries", 0, 30000);
    edtORetries->setAccessibleName("Number of retries");
    grid->addWidget(Buddy(box, "Number of connections:", edtOChanels), 0, 0);
    grid->addWidget(edtOChanels, 0, 1);
    grid->addWidget(Buddy(box, "Timeout (seconds):", edtOTimeout), 1, 0);
    grid->addWidget(edtOTimeout, 1, 1);
    grid->addWidget(Buddy(box, "Delay between downloads:", edtOPause), 2, 0);
    grid->addWidget(edtOPause, 2, 1);
    grid->addWidget(cbRetries, 3, 0);
    grid->addWidget(edtORetries, 3, 1);
    // Transfer limits take grid rows 4 to 7, below the retry row.
    AddTransferLimits(box, grid, 4);
    grid->setColumnStretch(2, 1);
    layout->addWidget(box);
    layout->addWidget(CreateRenderGroup(page));

    auto* server = new QGroupBox("Local web server:", page);
    server->setObjectName("gbLocalServer");
    auto* serverRow = new QHBoxLayout(server);
    cbHTTPStart = MakeCheck(server, "cbHTTPStart", "Internal HTTP server");
    edtOHTTPPort = MakeSpin(server, "edtOHTTPPort", 1, 65535);
    serverRow->addWidget(cbHTTPStart);
    serverRow->addSpacing(20);
    serverRow->addWidget(Buddy(server, "Server port:", edtOHTTPPort));
    serverRow->addWidget(edtOHTTPPort);
    serverRow->addStretch(1);
    layout->addWidget(server);

    auto* identity = new QGroupBox("Identification:", page);
    identity->setObjectName("gbIdentification");
    auto* idGrid = new QGridLayout(identity);
    // Both radio buttons share the identity box as parent, so Qt makes them exclusive: checking
    // one unchecks the other.
    rbUA1 = new QRadioButton("Identify as:", identity);
    rbUA1->setObjectName("rbUA1");
    rbUA2 = new QRadioButton("Use this identification:", identity);
    rbUA2->setObjectName("rbUA2");
    cbUAgent = new QComboBox(identity);
    cbUAgent->setObjectName("cbUAgent");
    cbUAgent->setAccessibleName("Identify as");
    // Items go in kUserAgents order, which is what the index lookup in the currentIndexChanged
    // handler below relies on.
    for (const UserAgentItem& ua : kUserAgents) cbUAgent->addItem(ua.Item);
    edtUAgent = MakeEdit(identity, "edtUAgent");
    edtUAgent->setAccessibleName("Use this identification");
    cbIECookies = MakeCheck(identity, "cbIECookies", "Use MS IE cookies");
    idGrid->addWidget(rbUA1, 0, 0);
    idGrid->addWidget(cbUAgent, 0, 1);
    idGrid->addWidget(rbUA2, 1, 0);
    idGrid->addWidget(edtUAgent, 1, 1);
    idGrid->addWidget(cbIECookies, 2, 0, 1, 2);
    idGrid->setColumnStretch(1, 1);
    layout->addWidget(identity);
    layout->addStretch(1);

    // Unchecking the box means no retry limit, and Store then writes 0.
    connect(cbRetries, &QCheckBox::toggled, this, [this](bool on) {
        // Checking the box later starts at 10 rather than at no limit.
        if (!on && !m_loading && SpinNumber(edtORetries, 0) == 0) edtORetries->setValue(10);
        UpdateEnabling();
    });
    // One connection is enough, because switching either radio button also toggles rbUA1.
    connect(rbUA1, &QRadioButton::toggled, this, &TdlgOptions::UpdateEnabling);
    // The m_loading guard keeps Fill's setCurrentIndex from replacing the stored agent text
    // already put into edtUAgent. An index of -1 means nothing is chosen and is skipped.
    connect(cbUAgent, &QComboBox::currentIndexChanged, this, [this](int item) {
        if (!m_loading && item >= 0) edtUAgent->setText(kUserAgents[static_cast<size_t>(item)].Agent);
    });
    // Only checking the box does anything; see CookiesToggled.
    connect(cbIECookies, &QCheckBox::toggled, this, &TdlgOptions::CookiesToggled);
    return page;
}

// The two bounds of a single transfer, below the time-out they extend: how
// long it may take in all, and how far a reply without a length may grow.
// 0 shows as "None", the settings' own "no bound".
void TdlgOptions::AddTransferLimits(QGroupBox* box, QGridLayout* grid, int row) {
    // A spin box shows its special value text at its minimum, so 0 hours reads "None". Fill rounds
    // stored seconds up to whole hours.
    edtOTransferDeadline = MakeSpin(box, "edtOTransferDeadline", 0, kMaxTransferDeadlineHours);
    edtOTransferDeadline->setSpecialValueText("None");
    edtOUnsizedLimit = MakeSpin(box, "edtOUnsizedLimit", 0, kMaxUnsizedLimitMB, 256);
    edtOUnsizedLimit->setSpecialValueText("None");
    grid->addWidget(Buddy(box, "Transfer deadline (hours):", edtOTransferDeadline), row, 0);
    grid->addWidget(edtOTransferDeadline, row, 1);
    grid->addWidget(Buddy(box, "Largest file of unknown size (MB):", edtOUnsizedLimit), row + 1, 0);
    grid->addWidget(edtOUnsizedLimit, row + 1, 1);
    // The ceiling of the whole engine, every connection together.
    edtOLimitRate = MakeSpin(box, "edtOLimitRate", 0, kMaxLimitRateKB, 50);
    edtOLimitRate->setSpecialValueText("None");
    grid->addWidget(Buddy(box, "Bandwidth limit, all connections (KB/s):", edtOLimitRate), row + 2, 0);
    grid->addWidget(edtOLimitRate, row + 2, 1);
    // The note spans all three grid columns and wraps.
    auto* note = new QLabel("0: no bound. A file whose size the server does not tell ends at the largest size "
                            "unless its Project sets a size limit.",
                            box);
    note->setObjectName("lblTransferLimitsNote");
    note->setWordWrap(true);
    grid->addWidget(note, row + 3, 0, 1, 3);
}

// Projects that run their pages' scripts: how many browser-engine helpers
// render pages at once, and how long one page may take.
QGroupBox* TdlgOptions::CreateRenderGroup(QWidget* page) {
    auto* box = new QGroupBox("Pages built by scripts:", page);
    box->setObjectName("gbRender");
    auto* grid = new QGridLayout(box);
    // From 1 to 16 helpers and from 5 to 600 seconds per page. Fill records the shown values so
    // Store can keep an untouched stored value.
    seRenderHelpers = MakeSpin(box, "seRenderHelpers", 1, 16);
    seRenderDeadline = MakeSpin(box, "seRenderDeadline", 5, 600, 5);
    grid->addWidget(Buddy(box, "Pages rendered at once:", seRenderHelpers), 0, 0);
    grid->addWidget(seRenderHelpers, 0, 1);
    grid->addWidget(Buddy(box, "Time allowed per page (seconds):", seRenderDeadline), 1, 0);
    grid->addWidget(seRenderDeadline, 1, 1);
    grid->setColumnStretch(2, 1);
    return box;
}

// The system's cookie switch: when cookies are off there, the user is asked
// to switch them on, and the answer is written back in the value's own type.
void TdlgOptions::CookiesToggled(bool on) {
    // Fill's setChecked runs with m_loading set, so loading never asks the user. Unchecking never
    // asks either.
    if (m_loading || !on) return;
    Registry& reg = m_session.registry();
    std::optional<RegKey> key =
        reg.OpenKey(RegRoot::CurrentUser, "\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", false);
    // Without the key or the AllowCookies value, the box is simply left checked.
    if (!key || !key->ValueExists("AllowCookies")) return;
    int value = -1;
    std::vector<uint8_t> bytes;
    const RegDataType type = key->GetDataType("AllowCookies");
    // A string value must hold a number; otherwise value stays -1.
    if (type == RegDataType::String) value = NumberOr(Q(key->ReadString("AllowCookies")), -1);
    else if (type == RegDataType::Integer) value = key->ReadInteger("AllowCookies");
    else if (type == RegDataType::Binary) {
        bytes = key->ReadBinaryData("AllowCookies");
        // Only a 4-byte binary value is read, low byte first. For example, bytes {0,0,0,0} give 0
        // and bytes {1,0,0,0} give 1. Other lengths leave -1.
        if (bytes.size() == 4) value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
    }
    // Only a value of exactly 0 asks the user. Any other value, including -1 from an unknown type
    // or unreadable data, leaves the setting alone. The final else below is therefore reached only
    // for binary values.
    if (value != 0) return;
    const auto answer = QMessageBox::question(this, Q(UIString(6)), Q(UIString(56)), QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        if (type == RegDataType::String) key->WriteString("AllowCookies", "1");
        else if (type == RegDataType::Integer) key->WriteInteger("AllowCookies", 1);
        else key->WriteBinaryData("AllowCookies", {1, 0, 0, 0});
    } else {
        // Declining unchecks the box. The toggled(false) this emits returns at once in the first
        // line of this method.
        cbIECookies->setChecked(false);
    }
}

namespace {

// The "Proxy server:" box of a proxy page: its address and port fields,
// and the widgets the proxy type switches on and off.
QList<QWidget*> AddProxyServerBox(QWidget* page, QVBoxLayout* layout, QLineEdit*& addressEdit, QSpinBox*& portEdit,
                                  const QString& addressName, const QString& portName) {
    // The function assigns the dialog's address and port members through the two reference
    // parameters. It returns the two fields and their labels so UpdateEnabling can enable or
    // disable all four together.
    auto* address = new QGroupBox("Proxy server:", page);
    auto* form = new QFormLayout(address);
    addressEdit = MakeEdit(address, addressName);
    // The field's length limit matches the left() cut Store applies to the address.
    addressEdit->setMaxLength(kMaxProxyAddrLength);
    portEdit = MakeSpin(address, portName, 0, 65535);
    QLabel* addrLabel = Buddy(address, "Address:", addressEdit);
    QLabel* portLabel = Buddy(address, "Port:", portEdit);
    form->addRow(addrLabel, addressEdit);
    form->addRow(portLabel, portEdit);
    layout->addWidget(address);
    return {addrLabel, addressEdit, portLabel, portEdit};
}

}  // namespace

QWidget* TdlgOptions::CreateHTTPProxyPage() {
    auto* page = new QWidget;
    page->setObjectName("pgHTTPProxy");
    auto* layout = new QVBoxLayout(page);
    // Fill, Store and UpdateEnabling treat button id 0 as No proxy, 1 as HTTP proxy and 2 as
    // SOCKS4.
    m_proxyType = AddRadioGroup(page, layout, "Proxy type", {"No proxy", "HTTP proxy", "SOCKS4 proxy"}, {}, "ProxyTypeBox");
    m_proxyAddressWidgets = AddProxyServerBox(page, layout, ProxyAddrEdit, ProxyPortEdit, "ProxyAddrEdit", "ProxyPortEdit");
    // The login group applies only to the HTTP proxy (id 1). UpdateEnabling disables it for the
    // other types.
    m_proxyAuth = new QGroupBox("HTTP proxy authentication (Leave blank if not required)", page);
    m_proxyAuth->setObjectName("gbProxyAuth");
    auto* auth = new QFormLayout(m_proxyAuth);
    HTTPAuthUEdit = MakeEdit(m_proxyAuth, "HTTPAuthUEdit");
    HTTPAuthPEdit = MakeEdit(m_proxyAuth, "HTTPAuthPEdit");
    HTTPAuthPEdit->setEchoMode(QLineEdit::Password);
    auth->addRow(Buddy(m_proxyAuth, "Username:", HTTPAuthUEdit), HTTPAuthUEdit);
    auth->addRow(Buddy(m_proxyAuth, "Password:", HTTPAuthPEdit), HTTPAuthPEdit);
    layout->addWidget(m_proxyAuth);
    layout->addStretch(1);
    connect(m_proxyType, &QButtonGroup::idClicked, this, &TdlgOptions::UpdateEnabling);
    return page;
}

QWidget* TdlgOptions::CreateFTPProxyPage() {
    auto* page = new QWidget;
    page->setObjectName("pgFTPProxy");
    auto* layout = new QVBoxLayout(page);
    // For FTP, ids run from 0 to 3, and 3 is the USER User@Site form. Fill clamps stored values
    // into that range.
    m_ftpProxy = AddRadioGroup(page, layout, "Proxy type", {"No proxy", "HTTP proxy", "SOCKS4 proxy", "USER User@Site"},
                               {}, "rgFTPProxy");
    m_ftpAddressWidgets = AddProxyServerBox(page, layout, edtFTPPrxAddr, edtFTPPrxPort, "edtFTPPrxAddr", "edtFTPPrxPort");
    cbPPASV = MakeCheck(page, "cbPPASV", "PASV mode for FTP downloads");
    layout->addWidget(cbPPASV);
    layout->addStretch(1);
    connect(m_ftpProxy, &QButtonGroup::idClicked, this, &TdlgOptions::UpdateEnabling);
    return page;
}

// Every enabled state is derived from the current checks alone, so this can run after any toggle
// and at the end of Fill. With no proxy button checked, checkedId() is -1, which disables the
// address fields.
void TdlgOptions::UpdateEnabling() {
    edtORetries->setEnabled(cbRetries->isChecked());
    cbUAgent->setEnabled(rbUA1->isChecked());
    edtUAgent->setEnabled(rbUA2->isChecked());
    for (QWidget* w : m_proxyAddressWidgets) w->setEnabled(m_proxyType->checkedId() > 0);
    m_proxyAuth->setEnabled(m_proxyType->checkedId() == 1);
    for (QWidget* w : m_ftpAddressWidgets) w->setEnabled(m_ftpProxy->checkedId() > 0);
    edtAutoSave->setEnabled(bxAutoSave->isChecked());
}

// Only the tool nodes need work here. For example, onViewers (6) minus onBrowsers (5) gives list
// 1.
void TdlgOptions::NodeSelected(int index) {
    if (index >= onBrowsers && index <= onEditors) ShowToolList(index - onBrowsers);
}

// ---- Filling, storing, applying ----

void TdlgOptions::Fill() {
    // While m_loading is set, the toggled, currentIndexChanged and itemChanged handlers skip their
    // side effects, so filling asks nothing and changes no other field.
    m_loading = true;
    const MainWindowValues& w = m_session.window();
    edtOChanels->setValue(Params.HTTPCount);
    // Timeout is stored in milliseconds and shown in seconds. For example, 45000 shows as 45, and
    // Store turns 45 back into 45000.
    edtOTimeout->setValue(Params.TimeOut / 1000);
    edtOPause->setValue(Params.Pause);
    cbRetries->setChecked(Params.ConnRetries != 0);
    // A stored 0 means no limit: the box is unchecked and the field still shows 10, ready for when
    // the box is checked.
    edtORetries->setValue(Params.ConnRetries != 0 ? Params.ConnRetries : 10);
    cbHTTPStart->setChecked(Params.HTTPStart);
    edtOHTTPPort->setValue(Params.HTTPPort);
    // The deadline is kept in seconds: a part of an hour shows as a whole one,
    // so a deadline never shows as "None".
    m_shownDeadline = Params.TransferDeadline <= 0 ? 0 : int((int64_t(Params.TransferDeadline) + 3599) / 3600);
    edtOTransferDeadline->setValue(m_shownDeadline);
    // The value is read back after setValue because the spin box clamps to its range. An
    // out-of-range stored value then counts as untouched when Store compares the field with this
    // shown value.
    m_shownDeadline = edtOTransferDeadline->value();
    edtOUnsizedLimit->setValue(std::max(Params.UnsizedLimit, 0));
    m_shownUnsizedLimit = edtOUnsizedLimit->value();
    edtOLimitRate->setValue(std::max(Params.LimitRate, 0));
    seRenderHelpers->setValue(Params.RenderHelpers);
    m_shownRenderHelpers = seRenderHelpers->value();
    seRenderDeadline->setValue(Params.RenderDeadline);
    m_shownRenderDeadline = seRenderDeadline->value();
    cbIECookies->setChecked(Params.IECookies);
    edtUAgent->setText(Q(UAgent));
    // rbUA2 is the default, and rbUA1 wins only when the stored agent equals one of the list's
    // Agent strings.
    rbUA2->setChecked(true);
    for (size_t i = 0; i < kUserAgents.size(); ++i)
        if (UAgent == kUserAgents[i].Agent) {
            cbUAgent->setCurrentIndex(static_cast<int>(i));
            rbUA1->setChecked(true);
        }

    // Clamping keeps an out-of-range stored type from asking for a missing button. For example, 7
    // selects button 2.
    m_proxyType->button(std::clamp(Params.ProxyType, 0, 2))->setChecked(true);
    ProxyAddrEdit->setText(Q(Params.ProxyAddr));
    ProxyPortEdit->setValue(Params.ProxyPort);
    HTTPAuthUEdit->setText(Q(HTTPUser));
    HTTPAuthPEdit->setText(Q(HTTPPass));
    m_ftpProxy->button(std::clamp(Params.FTPProxy, 0, 3))->setChecked(true);
    edtFTPPrxAddr->setText(Q(Params.FTPPrxAddr));
    edtFTPPrxPort->setValue(Params.FTPPrxPort);
    cbPPASV->setChecked(Params.FTPPasv);

    m_mapMode->button(std::clamp(w.MapMode, 0, 1))->setChecked(true);
    bxAutoSave->setChecked(w.bAutoSave);
    edtAutoSave->setValue(w.iAutoSave);
    cbShowMode->setCurrentIndex(std::clamp(w.ShowMode, 0, 2));
    cbACDelete->setChecked(w.ConfirmDel);
    cbACExit->setChecked(w.ConfirmExit);
    cbTray->setChecked(Params.SysTray);
    cbASplash->setChecked(w.SplashWindow);
    m_dblClk->button(std::clamp(w.DblClkAction, 0, 1))->setChecked(true);

    edtODirectory->setText(Q(Params.PathPrefix));
    edtDSLimit->setValue(Params.DiskSpace);
    cbKeepAlive->setChecked(Params.KeepAlive);
    edtTrustedHosts->setText(Q(Params.TrustedHosts));
    m_loading = false;
    // Run directly once loading ends, so the Disk space page and the enabled states match the
    // filled values when the dialog opens.
    DirectoryChanged(edtODirectory->text());
    UpdateEnabling();
}

void TdlgOptions::Store() {
    MainWindowValues& w = m_session.window();
    // SpinNumber's fallback applies only when a field's text is not a number.
    Params.HTTPCount = SpinNumber(edtOChanels, 10);
    Params.TimeOut = SpinNumber(edtOTimeout, 300) * 1000;
    Params.Pause = SpinNumber(edtOPause, 0);
    // An unchecked box stores 0, the no-limit value Fill reads back as an unchecked box.
    Params.ConnRetries = cbRetries->isChecked() ? SpinNumber(edtORetries, 0) : 0;
    Params.HTTPStart = cbHTTPStart->isChecked();
    Params.HTTPPort = SpinNumber(edtOHTTPPort, 800);
    // A bound left as it was shown keeps the stored value (a deadline of
    // 90 minutes stays 90 minutes, a value beyond the field's range stays).
    if (edtOTransferDeadline->value() != m_shownDeadline) Params.TransferDeadline = edtOTransferDeadline->value() * 3600;
    if (edtOUnsizedLimit->value() != m_shownUnsizedLimit) Params.UnsizedLimit = edtOUnsizedLimit->value();
    Params.LimitRate = edtOLimitRate->value();
    if (seRenderHelpers->value() != m_shownRenderHelpers) Params.RenderHelpers = seRenderHelpers->value();
    if (seRenderDeadline->value() != m_shownRenderDeadline) Params.RenderDeadline = seRenderDeadline->value();
    Params.IECookies = cbIECookies->isChecked();
    UAgent = edtUAgent->text().toStdString();

    // With no button checked, checkedId() gives -1, which is stored as 0 (No proxy). The FTP and
    // window choices below do the same.
    Params.ProxyType = std::max(0, m_proxyType->checkedId());
    // The address is cut to the same length the field allows.
    Params.ProxyAddr = ProxyAddrEdit->text().left(kMaxProxyAddrLength).toStdString();
    Params.ProxyPort = SpinNumber(ProxyPortEdit, 8080);
    HTTPUser = HTTPAuthUEdit->text().toStdString();
    HTTPPass = HTTPAuthPEdit->text().toStdString();
    Params.FTPProxy = std::max(0, m_ftpProxy->checkedId());
    Params.FTPPrxAddr = edtFTPPrxAddr->text().left(kMaxProxyAddrLength).toStdString();
    Params.FTPPrxPort = SpinNumber(edtFTPPrxPort, 8021);
    Params.FTPPasv = cbPPASV->isChecked();

    // The only place edited tool lists reach the window values.
    w.Browsers = m_tools[0];
    w.Viewers = m_tools[1];
    w.Editors = m_tools[2];

    w.MapMode = std::max(0, m_mapMode->checkedId());
    w.bAutoSave = bxAutoSave->isChecked();
    w.iAutoSave = SpinNumber(edtAutoSave, 5);
    // The combo's item order (Normal, Maximized, Minimized) matches the 0 to 2 range Fill clamps
    // to.
    w.ShowMode = cbShowMode->currentIndex();
    w.ConfirmDel = cbACDelete->isChecked();
    w.ConfirmExit = cbACExit->isChecked();
    Params.SysTray = cbTray->isChecked();
    w.SplashWindow = cbASplash->isChecked();
    w.DblClkAction = std::max(0, m_dblClk->checkedId());

    // An empty field keeps the directory: downloads need somewhere to go.
    const QString dir = edtODirectory->text().trimmed();
    if (!dir.isEmpty()) {
        // WithFinalSlash turns "/home/u/sites" into "/home/u/sites/" and leaves "C:\web\"
        // unchanged.
        Params.PathPrefix = WithFinalSlash(dir).toStdString();
        AddDownloadDir(Params.PathPrefix);
    }
    Params.DiskSpace = SpinNumber(edtDSLimit, 5);
    Params.KeepAlive = cbKeepAlive->isChecked();
    // simplified() trims the host list and turns each run of whitespace into one space.
    Params.TrustedHosts = edtTrustedHosts->text().simplified().toStdString();
}

void TdlgOptions::accept() {
    // Storing before the base accept means the settings already hold the new values when exec
    // returns Accepted.
    Store();
    PropertyFrame::accept();
}

bool EditOptions(QWidget* parent, ProgramSession& session, TQueueManager* engine) {
    // The old port is read before the dialog runs, because Store overwrites Params.HTTPPort.
    const int oldPort = Params.HTTPPort;
    TdlgOptions dialog(parent, session);
    if (dialog.exec() != QDialog::Accepted) return false;
    ApplySettings();
    // Without an engine, only the settings change. The new client count takes effect the next time
    // one is used.
    if (engine) engine->SetClientCount(Params.HTTPCount);
    // A new port moves the running server; the same port leaves it alone.
    if (Params.HTTPPort != oldPort && ServerRunning())
        StartWebServer(std::make_shared<TMainThreadTreeGate>(session.tree()),
                       SearchIndexFileOf(QString::fromStdString(session.dataDir())).toStdString());
    return true;
}

}  // namespace quarrow::gui

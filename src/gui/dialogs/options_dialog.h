#pragma once
// The Options dialog ("Options"): the program settings, the tool lists and
// the window's behaviour switches, one page per category. It changes the
// settings in memory; they reach the settings file at the next save.
//
// Files by role: options_dialog.cpp (the frame, the connection and proxy
// pages, filling, storing and applying), options_pages.cpp (tools,
// advanced, download directory, disk space and HTTPS pages).
#include "gui/dialogs/property_frame.h"

#include <array>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace quarrow {
class ProgramSession;
class TQueueManager;
}

namespace quarrow::gui {

class FolderTree;

// Node indices of the category tree.
enum TOptNode {
    onConnection = 0, onProxyServer, onHTTPProxy, onFTPProxy, onTools, onBrowsers, onViewers, onEditors,
    onAdvanced, onDownloadDir, onDiskSpace, onSecure
};

// The items of the user agent list and the text each puts into the field.
struct UserAgentItem {
    const char* Item;
    const char* Agent;
};
extern const std::array<UserAgentItem, 9> kUserAgents;

class TdlgOptions : public PropertyFrame {
    Q_OBJECT
public:
    TdlgOptions(QWidget* parent, ProgramSession& session);
    void accept() override;

    // The tool list shown on the Tools page (0 browsers, 1 viewers, 2 editors).
    const std::vector<std::string>& ToolList(int n) const { return m_tools[static_cast<size_t>(n)]; }
    // Runs the browser detection of "Auto Detect" on the browsers list.
    void DetectBrowsers();

protected:
    void NodeSelected(int index) override;

private:
    QWidget* CreateConnectionPage();
    void AddTransferLimits(QGroupBox* box, QGridLayout* grid, int row);
    QGroupBox* CreateRenderGroup(QWidget* page);
    QWidget* CreateHTTPProxyPage();
    QWidget* CreateFTPProxyPage();
    QWidget* CreateToolsPage();
    QWidget* CreateAdvancedPage();
    QWidget* CreateDownloadPage();
    QWidget* CreateDiskSpacePage();
    QWidget* CreateSecurePage();

    void Fill();
    void Store();
    void UpdateEnabling();
    void ShowToolList(int n);
    void ToolClicked();
    void AddTool();
    void RemoveTool();
    void CookiesToggled(bool on);
    void DirectoryChanged(const QString& text);

    ProgramSession& m_session;
    bool m_loading = false;
    std::array<std::vector<std::string>, 3> m_tools;
    int m_toolList = 0;

    // Connection
    QSpinBox *edtOChanels, *edtOTimeout, *edtOPause, *edtORetries, *edtOHTTPPort;
    QSpinBox *edtOTransferDeadline, *edtOUnsizedLimit;  // hours and MB; 0 none
    int m_shownDeadline = 0, m_shownUnsizedLimit = 0;    // as Fill showed them
    QSpinBox* edtOLimitRate;  // KB/s for the whole engine; 0 none
    QSpinBox *seRenderHelpers, *seRenderDeadline;  // pages at once; seconds per page
    int m_shownRenderHelpers = 0, m_shownRenderDeadline = 0;
    QCheckBox *cbRetries, *cbHTTPStart, *cbIECookies;
    QRadioButton *rbUA1, *rbUA2;
    QComboBox* cbUAgent;
    QLineEdit* edtUAgent;
    // HTTP and FTP proxies
    QButtonGroup *m_proxyType, *m_ftpProxy;
    QLineEdit *ProxyAddrEdit, *HTTPAuthUEdit, *HTTPAuthPEdit, *edtFTPPrxAddr;
    QSpinBox *ProxyPortEdit, *edtFTPPrxPort;
    QList<QWidget*> m_proxyAddressWidgets, m_ftpAddressWidgets;
    QGroupBox* m_proxyAuth;
    QCheckBox* cbPPASV;
    // Tools
    QGroupBox* m_toolsGroup;
    QListWidget* bxOToolsList;
    QLineEdit *edtOBrCaption, *edtOBrFile;
    QPushButton *btnOBrBrowse, *btnOBrAdd, *btnOBrRemove, *btnADetect;
    // Advanced
    QButtonGroup *m_mapMode, *m_dblClk;
    QCheckBox *bxAutoSave, *cbACDelete, *cbACExit, *cbTray, *cbASplash;
    QSpinBox* edtAutoSave;
    QComboBox* cbShowMode;
    // Download directory and disk space
    QLineEdit* edtODirectory;
    FolderTree* m_folders = nullptr;
    QSpinBox* edtDSLimit;
    QLabel* lblDSDir;
    QLineEdit* edtDSFree;
    // HTTPS and kept connections
    QCheckBox* cbKeepAlive;
    QLineEdit* edtTrustedHosts;
};

// Shows the dialog. On OK stores the settings, applies them (the client
// count of engine and the local web server's port when it changed) and
// returns true; Cancel changes nothing.
bool EditOptions(QWidget* parent, ProgramSession& session, TQueueManager* engine);

}  // namespace quarrow::gui

#pragma once
// The Project properties dialog ("Project Properties"): every setting of one
// Project or template, one page per category. It edits a private copy; the
// entry function copies the result back only on OK.
//
// Files by role: project_properties_dialog.cpp (the frame, the Project page,
// the advanced pages, filling and storing), project_filter_pages.cpp (the
// file-type page and the three keyword filter pages with the protocol page).
#include "gui/dialogs/property_frame.h"
#include "projects/project.h"

#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

namespace quarrow::gui {

class CheckListEditor;
class TdlgAddR;
class TSiteMapIcons;

// Where the "..." buttons of the filter pages pick keywords from: the
// Project selected in the main window's tree, whose stored files the picker
// shows (none, or another Project than the one edited: the buttons do
// nothing), and the window's site-map pictures, so files look the same.
struct TKeywordSource {
    TDClass* SelectedProject = nullptr;
    TSiteMapIcons* Icons = nullptr;
};

struct ProjectDialogMode {
    bool Template = false;  // editing a template: "Template name:", no address
    bool Schedule = false;  // opened at the Scheduling page
    QString Caption;        // the dialog caption; empty: "Project Properties"
};

// "Log In in Browser..." on the Passwords page: it closes the dialog as OK
// does, then this runs. Without it the button is not there.
using TLogInHook = std::function<void()>;

// Node indices of the category tree.
enum TPropNode {
    pnProject = 0, pnFileFilters, pnText, pnImages, pnVideo, pnAudio, pnArchive, pnUserDefined, pnOther,
    pnURLFilters, pnProtocol, pnServer, pnDirectory, pnFilename, pnAdvanced, pnLinks, pnSchedule, pnPasswords,
    pnCertificates
};

class TdlgProp : public PropertyFrame {
    Q_OBJECT
public:
    TdlgProp(QWidget* parent, const TDClass& project, const ProjectDialogMode& mode,
             const TKeywordSource& keywords = {}, TLogInHook logIn = {});

    // The dialog's own copy, with the stored-on-OK controls stored by accept().
    TDClass& project() { return m_project; }
    void accept() override;
    // The dialog closed through "Log In in Browser...".
    bool LogInAsked() const { return m_logInAsked; }
    // Closing empties the picker of the "..." buttons; the next opening fills it again.
    void done(int result) override;

    // The "..." button of a filter page (0 server, 1 directory, 2 file name):
    // picks a keyword from the stored files into the page's keyword field.
    void btnLSrvsClick(int tag);
    // The picker, once a "..." button has opened it.
    TdlgAddR* addKeywordDialog() const { return m_addR; }

protected:
    void NodeSelected(int index) override;

private:
    QWidget* CreateAddressPage();
    QWidget* CreateLimitsPage();
    QWidget* CreateFileTypePage();
    QWidget* CreateProtocolPage();
    QWidget* CreateKeywordPage(int filter);
    QGroupBox* CreateSessionExcludeBox(QWidget* page);
    QWidget* CreateLinksPage();
    QGroupBox* CreateWarcBox(QWidget* page);
    QWidget* CreateSchedulePage();
    QWidget* CreatePasswordsPage();
    QWidget* CreateCertificatesPage();

    void Fill();
    void Store();
    void FillFileType();
    void UpdateFileTypeEnabling();
    void CategoryToggled(int category, bool downloaded);
    void ShowKeywordList(int filter);
    void UpdateEnabling();
    void AddressChanged(const QString& text);

    TDClass m_project;
    ProjectDialogMode m_mode;
    TKeywordSource m_keywords;
    TLogInHook m_logIn;
    bool m_loading = false;
    int m_category = -1;  // current file-type category, -1 none
    QString m_shownAddress;  // the address field's text before its last change

    // Project page
    QLabel* m_lblCaption = nullptr;
    QLabel* m_lblURL = nullptr;
    QLineEdit* edtCaption = nullptr;
    QLineEdit* edtURL = nullptr;
    QCheckBox* cbLevel = nullptr;
    QSpinBox* edtLev = nullptr;
    QButtonGroup* m_fmGroup = nullptr;
    QSpinBox* edtFMModf = nullptr;
    // Limits
    QCheckBox *bxSLTSize = nullptr, *bxSLNumber = nullptr, *bxLJavaScript = nullptr, *bxLJavaClass = nullptr;
    QCheckBox* cbAdjustExt = nullptr;
    QCheckBox* cbRobots = nullptr;
    QCheckBox* cbRenderScripts = nullptr;
    QGroupBox* gbWarc = nullptr;       // the web archive each run writes
    QCheckBox* cbWarc = nullptr;
    QLineEdit* edtWarcStem = nullptr;
    QSpinBox* edtWarcMaxSize = nullptr;
    QCheckBox* cbWarcCdx = nullptr;
    QSpinBox *edtSLTSize = nullptr, *edtSLNumber = nullptr;
    // FileType
    QGroupBox *m_gbExtensions = nullptr, *m_gbSizes = nullptr;
    QRadioButton *rbFTI1 = nullptr, *rbFTI2 = nullptr, *rbFTS1 = nullptr, *rbFTS2 = nullptr;
    CheckListEditor* m_exts = nullptr;
    QCheckBox *cbFTSLow = nullptr, *cbFTSHigh = nullptr;
    QSpinBox *edtFTSLow = nullptr, *edtFTSHigh = nullptr;
    QComboBox* cbFTLocation = nullptr;
    // Protocol
    QButtonGroup* m_protGroup = nullptr;
    QGroupBox* m_gbProtocols = nullptr;
    std::array<QCheckBox*, 3> cbUP{};
    // Server, Directory, File name: the choice, the view box, the list
    std::array<QButtonGroup*, 3> m_filterChoice{};
    std::array<QGroupBox*, 3> m_filterKeywords{};
    std::array<QComboBox*, 3> m_filterView{};
    std::array<CheckListEditor*, 3> m_filterList{};
    // Server page: the words of addresses not followed while logged in
    QPlainTextEdit* edtSessionEx = nullptr;
    // The keyword picker, its copy of the selected Project's stored files, and
    // the gauge that shows it filling.
    TdlgAddR* m_addR = nullptr;
    QStringList m_pickFiles;
    QProgressBar* prStatus = nullptr;
    // Links
    QRadioButton *rbLOffline = nullptr, *rbLOnline = nullptr, *rbNotTranslate = nullptr;
    // Schedule
    QComboBox *WhenBox = nullptr, *WeekdayBox = nullptr, *MonthBox = nullptr;
    QTimeEdit* dtpSTime = nullptr;
    QLabel* m_lblTime = nullptr;
    QSpinBox* DayEdit = nullptr;
    QCheckBox* OnceBox = nullptr;
    // Passwords
    QButtonGroup* m_pswGroup = nullptr;
    QLineEdit *edtSPUsername = nullptr, *edtSPPassword = nullptr;
    bool m_logInAsked = false;
    // Certificates
    QLineEdit* edtTrustedHosts = nullptr;
};

// Shows the dialog for project; on OK copies the result back into project
// and returns true. Cancel leaves project as it was.
bool EditProjectProperties(QWidget* parent, TDClass& project, const ProjectDialogMode& mode = {},
                           const TKeywordSource& keywords = {}, const TLogInHook& logIn = {});

}  // namespace quarrow::gui

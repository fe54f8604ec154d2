// The file-type page and the URL filter pages of the Project properties
// dialog. Their lists are written into the dialog's Project at once, as the
// user changes them; the choices of the filter pages are stored on OK.
#include "engine/urls/url_mapping.h"
#include "gui/dialogs/add_keyword_dialog.h"
#include "gui/dialogs/check_list_editor.h"
#include "gui/dialogs/project_properties_dialog.h"
#include "gui/dialogs/property_widgets.h"
#include "gui/sitemap/dir_tree.h"
#include "gui/sitemap/site_map_icons.h"
#include "projects/project_ranges.h"

#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

namespace quarrow::gui {

// Builds one page that every file category node shows. Its widgets are loaded by FillFileType, and
// the handlers below write each change straight into the TFTRec of m_category.
QWidget* TdlgProp::CreateFileTypePage() {
    auto* page = new QWidget;
    page->setObjectName("pgFileType");
    auto* layout = new QVBoxLayout(page);

    m_gbExtensions = new QGroupBox("Extensions:", page);
    m_gbExtensions->setObjectName("gbExtensions");
    auto* extLayout = new QVBoxLayout(m_gbExtensions);
    rbFTI1 = new QRadioButton("Load all file types listed below", m_gbExtensions);
    rbFTI1->setObjectName("rbFTI1");
    rbFTI2 = new QRadioButton("Load only the selected file types:", m_gbExtensions);
    rbFTI2->setObjectName("rbFTI2");
    m_exts = new CheckListEditor(m_gbExtensions, false, {"lbFT", "edtFTE", "btnFTAdd", "btnFTDel"}, "<<        &Add",
                                 ">> &Remove", "Extension");
    extLayout->addWidget(rbFTI1);
    extLayout->addWidget(rbFTI2);
    extLayout->addWidget(m_exts, 1);
    layout->addWidget(m_gbExtensions, 1);

    m_gbSizes = new QGroupBox("Sizes:", page);
    m_gbSizes->setObjectName("gbSizes");
    auto* sizes = new QGridLayout(m_gbSizes);
    rbFTS1 = new QRadioButton("Load all file sizes", m_gbSizes);
    rbFTS1->setObjectName("rbFTS1");
    rbFTS2 = new QRadioButton("Load only the selected file sizes:", m_gbSizes);
    rbFTS2->setObjectName("rbFTS2");
    cbFTSLow = MakeCheck(m_gbSizes, "cbFTSLow", "Minimum size");
    edtFTSLow = MakeSpin(m_gbSizes, "edtFTSLow", 0, kMaxFileTypeSizeKB);
    edtFTSLow->setAccessibleName("Minimum size");
    cbFTSHigh = MakeCheck(m_gbSizes, "cbFTSHigh", "Maximum size");
    edtFTSHigh = MakeSpin(m_gbSizes, "edtFTSHigh", 0, kMaxFileTypeSizeKB);
    edtFTSHigh->setAccessibleName("Maximum size");
    sizes->addWidget(rbFTS1, 0, 0, 1, 3);
    sizes->addWidget(rbFTS2, 1, 0, 1, 3);
    sizes->addWidget(cbFTSLow, 2, 0);
    sizes->addWidget(edtFTSLow, 2, 1);
    sizes->addWidget(new QLabel("kb", m_gbSizes), 2, 2);
    sizes->addWidget(cbFTSHigh, 3, 0);
    sizes->addWidget(edtFTSHigh, 3, 1);
    sizes->addWidget(new QLabel("kb", m_gbSizes), 3, 2);
    sizes->setColumnStretch(3, 1);
    layout->addWidget(m_gbSizes);

    cbFTLocation = new QComboBox(page);
    cbFTLocation->setObjectName("cbFTLocation");
    cbFTLocation->addItems({"Load using URL filters settings", "Load only from the starting server",
                            "Load only from the starting directory", "Load from any site"});
    auto* where = new QFormLayout;
    where->addRow(Buddy(page, "Location:", cbFTLocation), cbFTLocation);
    layout->addLayout(where);

    // Each change is written into the current category at once.
    auto current = [this]() -> TFTRec* {
        // Gives null while FillFileType is setting the widgets or before any category is chosen,
        // so the handlers then leave every record alone.
        return m_loading || m_category < 0 ? nullptr : &m_project.FileTypes[static_cast<size_t>(m_category)];
    };
    // One handler is enough, since both radio buttons share a parent and turning rbFTI1 on turns
    // rbFTI2 off.
    connect(rbFTI2, &QRadioButton::toggled, this, [current](bool on) {
        if (TFTRec* r = current()) r->OnlySelected = on;
    });
    // UpdateFileTypeEnabling runs even while loading, so the enabled states follow the widgets as
    // FillFileType sets them.
    connect(rbFTS2, &QRadioButton::toggled, this, [this, current](bool on) {
        if (TFTRec* r = current()) r->SizeFilter = on;
        UpdateFileTypeEnabling();
    });
    connect(cbFTSLow, &QCheckBox::toggled, this, [this, current](bool on) {
        if (TFTRec* r = current()) r->MinOn = on;
        UpdateFileTypeEnabling();
    });
    connect(cbFTSHigh, &QCheckBox::toggled, this, [this, current](bool on) {
        if (TFTRec* r = current()) r->MaxOn = on;
        UpdateFileTypeEnabling();
    });
    connect(edtFTSLow, &QSpinBox::valueChanged, this, [current](int kb) {
        if (TFTRec* r = current()) r->MinKB = kb;
    });
    connect(edtFTSHigh, &QSpinBox::valueChanged, this, [current](int kb) {
        if (TFTRec* r = current()) r->MaxKB = kb;
    });
    // The item number 0 to 3 is stored as Location, as FillFileType reads it back.
    connect(cbFTLocation, &QComboBox::currentIndexChanged, this, [current](int location) {
        if (TFTRec* r = current()) r->Location = location;
    });
    // The editor's entries are stored as text by WriteCheckedText; FillFileType reads them back
    // with ReadCheckedText.
    m_exts->OnChange = [this, current] {
        if (TFTRec* r = current()) r->Exts = WriteCheckedText(m_exts->Entries());
    };
    return page;
}

// Does nothing until a category is chosen. It saves and restores m_loading, so a caller that is
// already loading stays loading afterwards.
void TdlgProp::FillFileType() {
    if (m_category < 0) return;
    const TFTRec& r = m_project.FileTypes[static_cast<size_t>(m_category)];
    const bool wasLoading = m_loading;
    m_loading = true;
    // The "Other" category has no extension list; it shows only sizes and location.
    m_gbExtensions->setVisible(m_category != ftOther);
    (r.OnlySelected ? rbFTI2 : rbFTI1)->setChecked(true);
    m_exts->SetEntries(ReadCheckedText(r.Exts));
    // Clears the entry field so a half-typed extension from the previous category does not carry
    // over.
    m_exts->field()->clear();
    (r.SizeFilter ? rbFTS2 : rbFTS1)->setChecked(true);
    cbFTSLow->setChecked(r.MinOn);
    edtFTSLow->setValue(r.MinKB);
    cbFTSHigh->setChecked(r.MaxOn);
    edtFTSHigh->setValue(r.MaxKB);
    // An out-of-range Location, such as 7, shows item 0, the URL filter setting.
    cbFTLocation->setCurrentIndex(r.Location >= 0 && r.Location < 4 ? r.Location : 0);
    m_loading = wasLoading;
    UpdateFileTypeEnabling();
}

// An excluded category (its node unchecked) greys both boxes. The size check boxes need rbFTS2,
// and each spin box needs its check box to be enabled and checked. For example, with rbFTS2 on and
// only cbFTSLow checked, edtFTSLow is enabled and edtFTSHigh is not.
void TdlgProp::UpdateFileTypeEnabling() {
    const bool on = m_category >= 0 && !m_project.FileTypes[static_cast<size_t>(m_category)].Exclude;
    m_gbExtensions->setEnabled(on);
    m_gbSizes->setEnabled(on);
    cbFTSLow->setEnabled(on && rbFTS2->isChecked());
    cbFTSHigh->setEnabled(on && rbFTS2->isChecked());
    edtFTSLow->setEnabled(cbFTSLow->isEnabled() && cbFTSLow->isChecked());
    edtFTSHigh->setEnabled(cbFTSHigh->isEnabled() && cbFTSHigh->isChecked());
}

// Called from the tree's check boxes with a category from 0 to 6. It writes Exclude at once, and
// refreshes the enabling only when that category is the one shown.
void TdlgProp::CategoryToggled(int category, bool downloaded) {
    m_project.FileTypes[static_cast<size_t>(category)].Exclude = !downloaded;
    if (category == m_category) UpdateFileTypeEnabling();
}

// The custom protocol boxes are enabled only on the third choice; Fill and Store map box i to bit
// i of RProt.
QWidget* TdlgProp::CreateProtocolPage() {
    auto* page = new QWidget;
    page->setObjectName("pgProtocol");
    auto* layout = new QVBoxLayout(page);
    m_protGroup = AddRadioGroup(page, layout, "Protocols:",
                                {"Load all protocols", "Load only the starting protocol", "Custom protocol configuration"},
                                {}, "rgUFProt");
    m_gbProtocols = new QGroupBox("Custom protocols:", page);
    m_gbProtocols->setObjectName("gbProtocols");
    auto* boxes = new QVBoxLayout(m_gbProtocols);
    const char* captions[3] = {"Load from &Web sites (HTTP protocol)", "Load from &FTP sites (FTP protocol)",
                               "Load from &local files (file:// URLs)"};
    for (int bit = 0; bit < 3; ++bit) {
        cbUP[static_cast<size_t>(bit)] = MakeCheck(m_gbProtocols, QString("cbUP%1").arg(bit), captions[bit]);
        boxes->addWidget(cbUP[static_cast<size_t>(bit)]);
    }
    layout->addWidget(m_gbProtocols);
    layout->addStretch(1);
    connect(m_protGroup, &QButtonGroup::idClicked, this, &TdlgProp::UpdateEnabling);
    return page;
}

// filter is 0 for server, 1 for directory and 2 for filename. It indexes kNames and every
// per-filter member array, so only those three values fit.
QWidget* TdlgProp::CreateKeywordPage(int filter) {
    struct Names {
        const char* page;
        const char* choiceBox;
        QStringList choices;
        const char* view;
        QStringList views;
        QStringList list;
        const char* word;
        const char* pick;
    };
    // Each row holds, for one filter, the page name, the choice group name and captions, the view
    // combo name and items, the editor's widget names, the keyword caption and the picker button
    // name.
    static const Names kNames[3] = {
        {"pgServer", "RSrvsBx",
         {"Load files from all servers", "Load files only within the starting domain",
          "Load files only within the starting server", "Custom servers configuration"},
         "cbLSrvs", {"View excluded server keywords", "View included server keywords"},
         {"lbLSrvs", "edtLSrvs", "btnLSAdd", "btnLSDel"}, "Server keyword", "btnLSrvs"},
        {"pgDirectory", "RPathBx",
         {"Load files from all directories", "Load files only within the starting directory and below",
          "Custom directories configuration"},
         "cbLDirs", {"View excluded directories keywords", "View included directories keywords"},
         {"lbLPath", "edtLPath", "btnLPAdd", "btnLPDel"}, "Directory keyword", "btnLPath"},
        {"pgFilename", "RFileBx",
         {"Load all filenames", "Load files only with the starting filename", "Custom filenames configuration"},
         "cbLFiles", {"View excluded files keywords", "View included files keywords"},
         {"lbLFile", "edtLFile", "btnLFAdd", "btnLFDel"}, "File name keyword", "btnLFile"},
    };
    const Names& n = kNames[filter];
    const auto f = static_cast<size_t>(filter);
    auto* page = new QWidget;
    page->setObjectName(n.page);
    auto* layout = new QVBoxLayout(page);
    // The last choice is the custom one; UpdateEnabling enables the keyword box only when it is
    // checked.
    m_filterChoice[f] = AddRadioGroup(page, layout, "Load:", n.choices, {}, n.choiceBox);
    m_filterKeywords[f] = new QGroupBox("Keywords:", page);
    auto* inner = new QVBoxLayout(m_filterKeywords[f]);
    m_filterView[f] = new QComboBox(m_filterKeywords[f]);
    m_filterView[f]->setObjectName(n.view);
    m_filterView[f]->setAccessibleName("View");
    m_filterView[f]->addItems(n.views);
    m_filterList[f] = new CheckListEditor(m_filterKeywords[f], true, n.list, "&Add        >>", "&Remove <<", n.word);
    auto* pick = new QPushButton("...");
    pick->setObjectName(n.pick);
    pick->setAccessibleName(QString("Pick %1 from the downloaded files").arg(QString(n.word).toLower()));
    pick->setToolTip(pick->accessibleName());
    // Narrow enough to fit the "..." text with 16 pixels to spare.
    pick->setFixedWidth(pick->fontMetrics().horizontalAdvance("...") + 16);
    m_filterList[f]->AddFieldButton(pick);
    // The filter index is passed as the tag, which the picker receives as PickMode.
    connect(pick, &QPushButton::clicked, this, [this, filter] { btnLSrvsClick(filter); });
    inner->addWidget(m_filterView[f]);
    inner->addWidget(m_filterList[f], 1);
    layout->addWidget(m_filterKeywords[f], 1);
    // Only the server page carries the login-session box.
    if (filter == 0) layout->addWidget(CreateSessionExcludeBox(page));

    connect(m_filterChoice[f], &QButtonGroup::idClicked, this, &TdlgProp::UpdateEnabling);
    // Choosing the other view reloads the editor from the matching stored list.
    connect(m_filterView[f], &QComboBox::currentIndexChanged, this, [this, filter] { ShowKeywordList(filter); });
    m_filterList[f]->OnChange = [this, f] {
        // The first view item is the exclude list, the second the include list.
        std::vector<std::string>* lists[3][2] = {{&m_project.RSrvsEx, &m_project.RSrvsIn},
                                                 {&m_project.RPathEx, &m_project.RPathIn},
                                                 {&m_project.RFileEx, &m_project.RFileIn}};
        // A view of -1 counts as 0, the exclude list. With f 1 and view 1, the entries go to
        // RPathIn.
        const int view = std::max(0, m_filterView[f]->currentIndex());
        *lists[f][view] = WriteCheckedLines(m_filterList[f]->Entries());
    };
    return page;
}

// While the Project has a login session, addresses that would end it (a
// logout link on every page) are not followed.
QGroupBox* TdlgProp::CreateSessionExcludeBox(QWidget* page) {
    // Fill joins SessionEx with line breaks, and Store splits the text back into one trimmed word
    // per line. Tab moves focus out rather than typing a tab, and the height fits five lines.
    auto* box = new QGroupBox("Login session:", page);
    box->setObjectName("gbSessionEx");
    auto* inner = new QVBoxLayout(box);
    edtSessionEx = new QPlainTextEdit(box);
    edtSessionEx->setObjectName("edtSessionEx");
    edtSessionEx->setAccessibleName("While logged in, do not follow addresses containing");
    edtSessionEx->setTabChangesFocus(true);
    edtSessionEx->setFixedHeight(edtSessionEx->fontMetrics().lineSpacing() * 5 + 12);
    auto* label = new QLabel("While logged in, do not follow addresses containing:", box);
    label->setObjectName("lblSessionEx");
    label->setWordWrap(true);
    label->setBuddy(edtSessionEx);
    auto* hint = new QLabel("One word per line. Applies only while the Project has a login kept from "
                            "\"Log In in Browser...\"; without one, these addresses are followed as usual.",
                            box);
    hint->setObjectName("lblSessionExHint");
    hint->setWordWrap(true);
    hint->setForegroundRole(QPalette::PlaceholderText);
    inner->addWidget(label);
    inner->addWidget(edtSessionEx);
    inner->addWidget(hint);
    return box;
}

// Picks a keyword from the downloaded files through TdlgAddR, which is built on first use. The
// picker's files are loaded again whenever its tree is inactive, and only when the main window's
// selected Project has this Project's IID; otherwise nothing happens. The picked text goes into
// the editor's entry field rather than into the list, and focus returns there on either outcome.
void TdlgProp::btnLSrvsClick(int tag) {
    const TKeywordSource& source = m_keywords;
    if (!m_addR || !m_addR->DTree()->Active()) {
        // Only the Project selected in the main window has its stored files at hand.
        TDClass* selected = source.SelectedProject;
        if (!selected || selected->IID != m_project.IID) return;
        if (!m_addR) {
            m_addR = new TdlgAddR(this);
            TDirTreeModel& model = m_addR->DTree()->Model();
            // Icons are hooked up only when the keyword source supplies them.
            if (TSiteMapIcons* icons = source.Icons) {
                model.OnGetIndex = [icons](const QString& path, const QString& name, int& index, QString& mime) {
                    icons->GetIndex(path, name, index, mime);
                };
                model.ImageIcon = [icons](int image) { return icons->Icon(image); };
            }
            // A maximum of -1 hides the status bar; any other value shows it with that range.
            model.OnProgress = [this](int position, int maximum) {
                prStatus->setVisible(maximum != -1);
                if (maximum == -1) return;
                prStatus->setMaximum(maximum);
                prStatus->setValue(position);
            };
        }
        // The tree keeps a pointer to m_pickFiles, so the list has to be a member that lives as
        // long as the picker; it is rebuilt from the site map on every load.
        m_pickFiles.clear();
        for (const std::string& file : selected->GetSiteMap()) m_pickFiles.append(QString::fromStdString(file));
        TDirTree* tree = m_addR->DTree();
        tree->MapMode = 0;
        tree->SetDirectory(FolderDir(selected->FolderNode));
        tree->ProjectFiles = &m_pickFiles;
        tree->RootCaption = QString::fromStdString(selected->Caption);
    }
    m_addR->PickMode = tag;
    const auto f = static_cast<size_t>(tag);
    if (m_addR->exec() == QDialog::Accepted) m_filterList[f]->field()->setText(m_addR->PickedText());
    m_filterList[f]->field()->setFocus();
}

void TdlgProp::done(int result) {
    // Deactivating the picker's tree makes the next picker click, in a later dialog, load the
    // files again.
    if (m_addR) m_addR->DTree()->SetActive(false);
    PropertyFrame::done(result);
}

// Does the reverse of the editors' OnChange: it loads the stored list for the chosen view, with -1
// counted as the exclude list.
void TdlgProp::ShowKeywordList(int filter) {
    const auto f = static_cast<size_t>(filter);
    const std::vector<std::string>* lists[3][2] = {{&m_project.RSrvsEx, &m_project.RSrvsIn},
                                                   {&m_project.RPathEx, &m_project.RPathIn},
                                                   {&m_project.RFileEx, &m_project.RFileIn}};
    const int view = std::max(0, m_filterView[f]->currentIndex());
    m_filterList[f]->SetEntries(ReadCheckedLines(*lists[f][view]));
}

}  // namespace quarrow::gui

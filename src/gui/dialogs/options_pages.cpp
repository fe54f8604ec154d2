// The Options dialog's tool lists, behaviour switches, download directory,
// disk space and HTTPS pages.
#include "config/settings.h"
#include "config/ui_strings.h"
#include "gui/dialogs/folder_tree.h"
#include "gui/dialogs/options_dialog.h"
#include "gui/dialogs/property_widgets.h"
#include "shell/browsers.h"
#include "shell/program_session.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QStorageInfo>

#include <cmath>

namespace quarrow::gui {

namespace {

// A tool line: "caption=path" and a final "x" (offered) or "o" (not).
struct ToolLine {
    // The caption is everything before the first "=" and the path everything after it, so a path
    // may itself contain "=".
    QString caption, path;
    // A line without a final "x" or "o" counts as offered.
    bool on = true;
};

// For example, "Pad=C:\pad.exeo" gives on false, caption "Pad" and path "C:\pad.exe". A line with
// no "=" becomes a caption with an empty path.
ToolLine SplitTool(const std::string& line) {
    QString text = QString::fromStdString(line);
    ToolLine tool;
    if (text.endsWith('x') || text.endsWith('o')) {
        tool.on = text.endsWith('x');
        text.chop(1);
    }
    const qsizetype eq = text.indexOf('=');
    tool.caption = eq < 0 ? text : text.left(eq);
    tool.path = eq < 0 ? QString() : text.mid(eq + 1);
    return tool;
}

// Always writes the "=" and a marker, so SplitTool reads the result back into the same caption,
// path and state.
std::string JoinTool(const ToolLine& tool) {
    return (tool.caption + '=' + tool.path + (tool.on ? 'x' : 'o')).toStdString();
}

}  // namespace

// The three tool lists share this one page. m_toolList, set by ShowToolList, says which m_tools
// entry the list widget and buttons are working on.
QWidget* TdlgOptions::CreateToolsPage() {
    auto* page = new QWidget;
    page->setObjectName("pgTools");
    auto* layout = new QVBoxLayout(page);
    m_toolsGroup = new QGroupBox(page);
    auto* grid = new QGridLayout(m_toolsGroup);
    bxOToolsList = new QListWidget(m_toolsGroup);
    bxOToolsList->setObjectName("bxOToolsList");
    bxOToolsList->setAccessibleName("Tools");
    edtOBrCaption = MakeEdit(m_toolsGroup, "edtOBrCaption");
    edtOBrFile = MakeEdit(m_toolsGroup, "edtOBrFile");
    btnOBrBrowse = new QPushButton("...", m_toolsGroup);
    btnOBrBrowse->setObjectName("btnOBrBrowse");
    btnOBrBrowse->setAccessibleName("Browse for File");
    btnOBrBrowse->setToolTip("Browse for File");
    btnOBrAdd = new QPushButton("<<       &Add", m_toolsGroup);
    btnOBrAdd->setObjectName("btnOBrAdd");
    btnOBrRemove = new QPushButton(">> &Remove", m_toolsGroup);
    btnOBrRemove->setObjectName("btnOBrRemove");
    btnADetect = new QPushButton("Auto &Detect", m_toolsGroup);
    btnADetect->setObjectName("btnADetect");

    auto* side = new QGridLayout;
    side->addWidget(Buddy(m_toolsGroup, "Caption:", edtOBrCaption), 0, 0, 1, 2);
    side->addWidget(edtOBrCaption, 1, 0, 1, 2);
    side->addWidget(Buddy(m_toolsGroup, "File:", edtOBrFile), 2, 0, 1, 2);
    side->addWidget(edtOBrFile, 3, 0);
    side->addWidget(btnOBrBrowse, 3, 1);
    side->addWidget(btnOBrAdd, 4, 0, 1, 2);
    side->addWidget(btnOBrRemove, 5, 0, 1, 2);
    side->addWidget(btnADetect, 6, 0, 1, 2);
    side->setRowStretch(7, 1);
    grid->addWidget(bxOToolsList, 0, 0);
    grid->addLayout(side, 0, 1);
    grid->setColumnStretch(0, 1);
    layout->addWidget(m_toolsGroup, 1);

    // Add needs both a caption and a file. Remove needs a selected row.
    auto updateButtons = [this] {
        btnOBrAdd->setEnabled(!edtOBrCaption->text().isEmpty() && !edtOBrFile->text().isEmpty());
        btnOBrRemove->setEnabled(bxOToolsList->currentRow() >= 0);
    };
    connect(edtOBrCaption, &QLineEdit::textChanged, this, updateButtons);
    connect(edtOBrFile, &QLineEdit::textChanged, this, updateButtons);
    connect(bxOToolsList, &QListWidget::currentRowChanged, this, updateButtons);
    connect(bxOToolsList, &QListWidget::itemClicked, this, &TdlgOptions::ToolClicked);
    // Clicking an item's check box rewrites only that line's final marker. Caption and path are
    // kept as SplitTool reads them. ShowToolList's setCheckState calls also emit this signal,
    // hence the m_loading check.
    connect(bxOToolsList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (m_loading) return;
        auto& list = m_tools[static_cast<size_t>(m_toolList)];
        const int row = bxOToolsList->row(item);
        // Rows are checked against the list size because the widget and m_tools are only rebuilt
        // together in ShowToolList.
        if (row < 0 || row >= static_cast<int>(list.size())) return;
        ToolLine tool = SplitTool(list[static_cast<size_t>(row)]);
        tool.on = item->checkState() == Qt::Checked;
        list[static_cast<size_t>(row)] = JoinTool(tool);
    });
    connect(btnOBrAdd, &QPushButton::clicked, this, &TdlgOptions::AddTool);
    connect(btnOBrRemove, &QPushButton::clicked, this, &TdlgOptions::RemoveTool);
    connect(btnADetect, &QPushButton::clicked, this, &TdlgOptions::DetectBrowsers);
    connect(btnOBrBrowse, &QPushButton::clicked, this, [this] {
        // A cancelled file dialog returns an empty name and leaves the field as it was.
        const QString file = QFileDialog::getOpenFileName(this, "Browse for File", edtOBrFile->text(),
                                                          "Programs (*);;All Files (*)");
        if (!file.isEmpty()) edtOBrFile->setText(file);
    });
    // Sets the buttons' first state: empty fields and no row leave both disabled.
    updateButtons();
    return page;
}

// n must be 0, 1 or 2; it indexes kCaptions and m_tools directly. The group title is taken from
// the UIString entry for that list.
void TdlgOptions::ShowToolList(int n) {
    static const int kCaptions[3] = {39, 41, 43};
    m_toolList = n;
    m_toolsGroup->setTitle(QString::fromStdString(UIString(kCaptions[n])));
    // Auto Detect only fills the browsers list, so it shows only for list 0.
    btnADetect->setVisible(n == 0);
    // Rebuilding the items emits itemChanged; m_loading makes the handler ignore those signals.
    m_loading = true;
    bxOToolsList->clear();
    for (std::string& line : m_tools[static_cast<size_t>(n)]) {
        ToolLine tool = SplitTool(line);
        line = JoinTool(tool);  // a line without its final character gets "x"
        auto* item = new QListWidgetItem(tool.caption, bxOToolsList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(tool.on ? Qt::Checked : Qt::Unchecked);
    }
    m_loading = false;
}

// Copies the clicked line into the edit fields and leaves the list unchanged. Add then appends a
// new line rather than replacing the clicked one.
void TdlgOptions::ToolClicked() {
    const int row = bxOToolsList->currentRow();
    const auto& list = m_tools[static_cast<size_t>(m_toolList)];
    if (row < 0 || row >= static_cast<int>(list.size())) return;
    const ToolLine tool = SplitTool(list[static_cast<size_t>(row)]);
    edtOBrCaption->setText(tool.caption);
    edtOBrFile->setText(tool.path);
}

void TdlgOptions::AddTool() {
    // A new tool always starts as offered. An equal caption or path already in the list does not
    // stop it.
    m_tools[static_cast<size_t>(m_toolList)].push_back(JoinTool({edtOBrCaption->text(), edtOBrFile->text(), true}));
    // Clearing the fields disables Add again through their textChanged signals.
    edtOBrCaption->clear();
    edtOBrFile->clear();
    ShowToolList(m_toolList);
}

void TdlgOptions::RemoveTool() {
    auto& list = m_tools[static_cast<size_t>(m_toolList)];
    const int row = bxOToolsList->currentRow();
    if (row < 0 || row >= static_cast<int>(list.size())) return;
    // The rebuild below clears the selection, which disables Remove until another row is chosen.
    list.erase(list.begin() + row);
    ShowToolList(m_toolList);
}

void TdlgOptions::DetectBrowsers() {
    auto& list = m_tools[0];
    for (const std::string& found : FindInstalledBrowsers(m_session.registry())) {
        // Found entries are given an "x" so SplitTool reads them as offered and leaves their text
        // whole.
        const ToolLine tool = SplitTool(found + "x");
        if (tool.path.isEmpty()) continue;
        bool known = false;
        // A browser counts as known when some line's path has the very same text, so paths
        // differing only in letter case are both kept.
        for (const std::string& line : list) known = known || SplitTool(line).path == tool.path;
        if (!known) list.push_back(JoinTool(tool));
    }
    // When another list is showing, the added lines appear the next time ShowToolList(0) runs.
    if (m_toolList == 0) ShowToolList(0);
}

QWidget* TdlgOptions::CreateAdvancedPage() {
    auto* page = new QWidget;
    page->setObjectName("pgAdvanced");
    auto* layout = new QVBoxLayout(page);
    // Fill and Store use button id 0 for the selected Project only and 1 for all sites. The
    // double-click group below uses id 0 for the browser and 1 for the Properties.
    m_mapMode = AddRadioGroup(page, layout, "Map mode",
                              {"Map displays only web sites belonging to the selected Project",
                               "Map displays all downloaded web sites"},
                              {}, "rgMapMode");
    auto* row = new QHBoxLayout;
    auto* save = new QGroupBox("Saving:", page);
    save->setObjectName("gbSaving");
    auto* saveRow = new QHBoxLayout(save);
    bxAutoSave = MakeCheck(save, "bxAutoSave", "Save changes every");
    // Autosave interval of 1 to 10000 minutes. Store falls back to 5 when the text is no number.
    edtAutoSave = MakeSpin(save, "edtAutoSave", 1, 10000);
    edtAutoSave->setAccessibleName("Save changes every (minutes)");
    saveRow->addWidget(bxAutoSave);
    saveRow->addWidget(edtAutoSave);
    saveRow->addWidget(new QLabel("Minutes", save));
    saveRow->addStretch(1);
    row->addWidget(save, 1);
    auto* toolsWindow = new QGroupBox("Tools window", page);
    toolsWindow->setObjectName("gbToolsWindow");
    auto* twRow = new QHBoxLayout(toolsWindow);
    cbShowMode = new QComboBox(toolsWindow);
    cbShowMode->setObjectName("cbShowMode");
    cbShowMode->setAccessibleName("Tools window");
    cbShowMode->addItems({"Normal", "Maximized", "Minimized"});
    twRow->addWidget(cbShowMode);
    row->addWidget(toolsWindow);
    layout->addLayout(row);

    auto* boxes = new QHBoxLayout;
    auto* confirm = new QGroupBox("Confirmations", page);
    confirm->setObjectName("gbConfirmations");
    auto* confirmLayout = new QVBoxLayout(confirm);
    cbACDelete = MakeCheck(confirm, "cbACDelete", "When deleting files");
    cbACExit = MakeCheck(confirm, "cbACExit", "When exiting program");
    confirmLayout->addWidget(cbACDelete);
    confirmLayout->addWidget(cbACExit);
    boxes->addWidget(confirm);
    auto* look = new QGroupBox("Appearance", page);
    look->setObjectName("gbAppearance");
    auto* lookLayout = new QVBoxLayout(look);
    cbTray = MakeCheck(look, "cbTray", "Run in system tray");
    cbASplash = MakeCheck(look, "cbASplash", "Display splash screen at startup");
    lookLayout->addWidget(cbTray);
    lookLayout->addWidget(cbASplash);
    boxes->addWidget(look);
    layout->addLayout(boxes);
    m_dblClk = AddRadioGroup(page, layout, "Double-click on a Project to",
                             {"View the Project in browser", "Open the Project Properties"}, {}, "rgDblClkAction");
    layout->addStretch(1);
    // The interval field is editable only while the autosave box is checked.
    connect(bxAutoSave, &QCheckBox::toggled, this, &TdlgOptions::UpdateEnabling);
    return page;
}

QWidget* TdlgOptions::CreateDownloadPage() {
    auto* page = new QWidget;
    page->setObjectName("pgDownload");
    auto* layout = new QVBoxLayout(page);
    auto* box = new QGroupBox("Download directory:", page);
    box->setObjectName("gbDownloadDir");
    auto* inner = new QVBoxLayout(box);
    edtODirectory = MakeEdit(box, "edtODirectory");
    edtODirectory->setAccessibleName("Download directory");
    // The tree is built without a fallback, so it has nothing to show while the field is empty.
    m_folders = new FolderTree(box, edtODirectory);
    inner->addWidget(edtODirectory);
    inner->addWidget(m_folders, 1);
    layout->addWidget(box, 1);
    // Every change to the path, typed or chosen in the tree, refreshes the free space shown on the
    // Disk space page.
    connect(edtODirectory, &QLineEdit::textChanged, this, &TdlgOptions::DirectoryChanged);
    return page;
}

QWidget* TdlgOptions::CreateDiskSpacePage() {
    auto* page = new QWidget;
    page->setObjectName("pgDiskSpace");
    auto* layout = new QVBoxLayout(page);
    auto* limit = new QGroupBox("Free disk space:", page);
    limit->setObjectName("gbFreeSpace");
    auto* row = new QHBoxLayout(limit);
    // Limit from 0 to 1000000 MB. Store falls back to 5 when the text is no number.
    edtDSLimit = MakeSpin(limit, "edtDSLimit", 0, 1000000);
    row->addWidget(Buddy(limit, "Stop downloading when free space falls below:", edtDSLimit));
    row->addWidget(edtDSLimit);
    row->addWidget(new QLabel("MB", limit));
    row->addStretch(1);
    layout->addWidget(limit);
    auto* now = new QGroupBox("Download directory:", page);
    now->setObjectName("gbCurrentDir");
    auto* nowLayout = new QVBoxLayout(now);
    // lblDSDir and edtDSFree are filled by DirectoryChanged, never here.
    lblDSDir = new QLabel(now);
    lblDSDir->setObjectName("lblDSDir");
    lblDSDir->setWordWrap(true);
    edtDSFree = MakeEdit(now, "edtDSFree");
    edtDSFree->setReadOnly(true);
    edtDSFree->setAccessibleName("Free space");
    nowLayout->addWidget(lblDSDir);
    nowLayout->addWidget(edtDSFree);
    layout->addWidget(now);
    layout->addStretch(1);
    return page;
}

// The download directory shows on the Disk space page with its file
// system's free space ("<directory> <MB> MB Free").
void TdlgOptions::DirectoryChanged(const QString& text) {
    lblDSDir->setText(text);
    QString existing = text;
    // A directory not made yet shows the free space where it will be made.
    while (!existing.isEmpty() && !QFileInfo(existing).isDir()) {
        // For example, with only "D:/Sites" present, "D:/Sites/new/deep" steps to "D:/Sites/new"
        // and then stops at "D:/Sites". A parent equal to the path itself (a root) or "." (a bare
        // relative name) ends the walk with nothing found.
        const QString up = QFileInfo(existing).path();
        existing = up == existing || up == "." ? QString() : up;
    }
    // Nothing existing was found, so no free space is shown.
    if (existing.isEmpty()) {
        edtDSFree->clear();
        return;
    }
    const QStorageInfo storage(existing);
    // Bytes become rounded megabytes. For example, 5242880000 available bytes give 5000.
    const auto megabytes = static_cast<qint64>(std::llround(static_cast<double>(storage.bytesAvailable()) / 1048576.0));
    // The line starts with the volume's root path, not with the typed directory.
    edtDSFree->setText(storage.rootPath() + ' ' + QString::number(megabytes) + ' ' +
                       QString::fromStdString(UIString(45)));
}

QWidget* TdlgOptions::CreateSecurePage() {
    auto* page = new QWidget;
    page->setObjectName("pgSecure");
    auto* layout = new QVBoxLayout(page);
    auto* kept = new QGroupBox("Kept connections:", page);
    kept->setObjectName("gbKeptConnections");
    auto* keptLayout = new QVBoxLayout(kept);
    // The switch fills Params.KeepAlive when Store runs.
    cbKeepAlive = MakeCheck(kept, "cbKeepAlive", "Keep connections to http servers open (HTTP/1.1, compressed replies)");
    auto* keptNote = new QLabel("https connections are always kept open. Without this switch http requests are "
                                "sent as HTTP/1.0, one connection per file.",
                                kept);
    keptNote->setObjectName("lblKeptNote");
    keptNote->setWordWrap(true);
    keptLayout->addWidget(cbKeepAlive);
    keptLayout->addWidget(keptNote);
    layout->addWidget(kept);
    auto* trusted = new QGroupBox("Trusted hosts:", page);
    trusted->setObjectName("gbTrustedHosts");
    auto* trustedLayout = new QVBoxLayout(trusted);
    edtTrustedHosts = MakeEdit(trusted, "edtTrustedHosts");
    // Store squeezes this text's whitespace with simplified() before saving it as
    // Params.TrustedHosts.
    QLabel* label = Buddy(trusted, "Accept the certificates of these https hosts without checking them:", edtTrustedHosts);
    label->setWordWrap(true);
    auto* note = new QLabel("Separate host names with spaces, commas or semicolons. This holds for every Project; a "
                            "Project can name hosts of its own in its properties.",
                            trusted);
    note->setObjectName("lblTrustedNote");
    note->setWordWrap(true);
    trustedLayout->addWidget(label);
    trustedLayout->addWidget(edtTrustedHosts);
    trustedLayout->addWidget(note);
    layout->addWidget(trusted);
    layout->addStretch(1);
    return page;
}

}  // namespace quarrow::gui

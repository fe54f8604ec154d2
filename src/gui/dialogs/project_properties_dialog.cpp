/*
 * Edits a copy of a Project in a tree of property pages, and writes the copy back only if the user
 * accepts. The constructor builds every page and then calls Fill, which moves the copy's values
 * into the widgets while m_loading is set, so the change handlers write nothing back during
 * filling. The file-type page, the keyword lists and the download mode are written into the copy
 * as the user changes them. All other fields reach the copy only in Store, which accept calls
 * before closing. EditProjectProperties then assigns the copy to the caller's Project but keeps
 * that Project's live run times and counters, and calls the login hook last if it was asked for.
 */
#include "gui/dialogs/project_properties_dialog.h"

#include "config/ui_strings.h"
#include "gui/dialogs/check_list_editor.h"
#include "gui/dialogs/property_widgets.h"
#include "gui/extras/language_windows.h"
#include "projects/project_ranges.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>

namespace quarrow::gui {

namespace {

// Looks up numbered interface text as a QString; the numbers are passed through unchanged.
QString Hint(int n) { return QString::fromStdString(UIString(n)); }

}  // namespace

// An empty mode caption falls back to "Project Properties". The caller's Project is copied into
// m_project by Assign, and every page edits only that copy.
TdlgProp::TdlgProp(QWidget* parent, const TDClass& project, const ProjectDialogMode& mode,
                   const TKeywordSource& keywords, TLogInHook logIn)
    : PropertyFrame(parent, mode.Caption.isEmpty() ? QString("Project Properties") : mode.Caption), m_mode(mode),
      m_keywords(keywords), m_logIn(std::move(logIn)) {
    setObjectName("dlgProp");
    m_project.Assign(project);

    AddNode(nullptr, "Project", CreateAddressPage(), Hint(26));
    QTreeWidgetItem* files = AddNode(nullptr, "File Filters", nullptr, Hint(28));
    // One page widget is given to all seven category nodes; NodeSelected works out from the chosen
    // node which category it shows.
    QWidget* fileType = CreateFileTypePage();
    for (const char* category : {"Text", "Images", "Video", "Audio", "Archive", "User Defined", "Other"}) {
        QTreeWidgetItem* node = AddNode(files, category, fileType, Hint(33));
        // The check box on a category node means the category is downloaded: Fill checks it when
        // Exclude is false, and the itemChanged handler below stores the reverse.
        node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
    }
    QTreeWidgetItem* urls = AddNode(nullptr, "URL Filters", nullptr, Hint(24));
    AddNode(urls, "Protocol", CreateProtocolPage(), Hint(55));
    AddNode(urls, "Server", CreateKeywordPage(0), Hint(29));
    AddNode(urls, "Directory", CreateKeywordPage(1), Hint(30));
    AddNode(urls, "Filename", CreateKeywordPage(2), Hint(31));
    QTreeWidgetItem* advanced = AddNode(nullptr, "Advanced", CreateLimitsPage(), Hint(25));
    AddNode(advanced, "Link Translation", CreateLinksPage(), Hint(57));
    AddNode(advanced, "Scheduling", CreateSchedulePage(), Hint(32));
    AddNode(advanced, "Passwords", CreatePasswordsPage(), Hint(27));
    AddNode(advanced, "Certificates", CreateCertificatesPage(), "https hosts whose certificates are not checked");

    // itemChanged also fires for Fill's own setCheckState calls; the m_loading test keeps those
    // from being written back. Only nodes from pnText to pnOther count, and index - pnText gives
    // the category, so pnText + 2 gives category 2.
    connect(tree(), &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node) {
        const int index = NodeIndex(node);
        if (!m_loading && index >= pnText && index <= pnOther)
            CategoryToggled(index - pnText, node->checkState(0) == Qt::Checked);
    });

    // The keyword picker reports here how far it has read the stored files.
    prStatus = new QProgressBar;
    prStatus->setObjectName("prStatus");
    prStatus->setAccessibleName("Reading the downloaded files");
    prStatus->setTextVisible(false);
    prStatus->hide();
    AddStatusWidget(prStatus);

    ApplyLanguage(this);  // before the Project's values go in
    Fill();
    CollapseAll();
    // Each keyword page opens on its first view item, the exclude list.
    for (QComboBox* view : m_filterView) view->setCurrentIndex(0);
    // In template mode the address is hidden, and Store then leaves the stored URL as it was.
    if (m_mode.Template) {
        m_lblCaption->setText("Template name:");
        m_lblURL->hide();
        edtURL->hide();
    }
    // Schedule mode opens on the scheduling page with focus in the tree; otherwise the Project
    // page opens with focus on the name for a template and on the address for anything else.
    SelectNode(m_mode.Schedule ? pnSchedule : pnProject);
    if (m_mode.Schedule) tree()->setFocus();
    else if (m_mode.Template) edtCaption->setFocus();
    else edtURL->setFocus();
    resize(760, 540);
}

// ---- Project page ----

QWidget* TdlgProp::CreateAddressPage() {
    // Also builds the level limit and the four download modes, whose ids 0 to 3 are the values
    // stored in FMGroup.
    auto* page = new QWidget;
    page->setObjectName("pgAddress");
    auto* layout = new QVBoxLayout(page);
    auto* general = new QGroupBox("General:", page);
    general->setObjectName("gbGeneral");
    auto* form = new QFormLayout(general);
    edtCaption = MakeEdit(general, "edtCaption");
    edtURL = MakeEdit(general, "edtURL");
    m_lblCaption = Buddy(general, "Project name:", edtCaption);
    m_lblURL = Buddy(general, "Address:", edtURL);
    form->addRow(m_lblCaption, edtCaption);
    form->addRow(m_lblURL, edtURL);
    // When this box is unchecked, Store adds kLevelLimitOff to the level, which keeps the number
    // while turning the limit off.
    cbLevel = MakeCheck(general, "cbLevel", "Level limit:");
    edtLev = MakeSpin(general, "edtLev", 0, kMaxLevel);
    edtLev->setAccessibleName("Level");
    form->addRow(cbLevel, edtLev);
    layout->addWidget(general);

    auto* modes = new QGroupBox("Download mode:", page);
    modes->setObjectName("gbDownloadMode");
    auto* modesLayout = new QGridLayout(modes);
    m_fmGroup = new QButtonGroup(page);
    const char* captions[4] = {"Download only &Modified files", "Download &All Files", "Do &not download existing files",
                               "&Skip existing files on levels higher than"};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QRadioButton(captions[i], modes);
        button->setObjectName(QString("rbFM%1").arg(i + 1));
        m_fmGroup->addButton(button, i);
        modesLayout->addWidget(button, i, 0);
    }
    edtFMModf = MakeSpin(modes, "edtFMModf", 0, kMaxLevel);
    edtFMModf->setAccessibleName("Skip existing files on levels higher than");
    modesLayout->addWidget(edtFMModf, 3, 1);
    modesLayout->setColumnStretch(2, 1);
    layout->addWidget(modes);
    layout->addStretch(1);

    connect(edtURL, &QLineEdit::textChanged, this, &TdlgProp::AddressChanged);
    connect(cbLevel, &QCheckBox::toggled, this, &TdlgProp::UpdateEnabling);
    // The skip level can never be above the level limit: lowering the limit from 7 to 5 lowers the
    // skip spin box's maximum, and a value of 7 is clamped to 5.
    connect(edtLev, &QSpinBox::valueChanged, this, [this](int level) { edtFMModf->setMaximum(level); });
    connect(m_fmGroup, &QButtonGroup::idClicked, this, [this](int id) {
        m_project.FMGroup = id;  // written at once
        UpdateEnabling();
    });
    return page;
}

// m_shownAddress is updated even while loading, so the first change the user makes is compared
// against the address that was loaded.
void TdlgProp::AddressChanged(const QString& address) {
    const QString previous = m_shownAddress;
    m_shownAddress = address;
    if (m_loading) return;
    // The name follows the address while it is "http://", starts like the
    // address, or is still the address it followed (so retyping the whole
    // address takes the name along); a name of the user's own stays.
    const QString name = edtCaption->text();
    if (name == "http://" || name == previous || name.left(7) == address.left(7))
        if (name != address) edtCaption->setText(address);
}

// ---- Advanced pages ----

QWidget* TdlgProp::CreateLimitsPage() {
    // Each limit check box switches its spin box on and off through the toggled connections at the
    // end.
    auto* page = new QWidget;
    page->setObjectName("pgLimits");
    auto* layout = new QVBoxLayout(page);
    auto* limits = new QGroupBox("Limits:", page);
    limits->setObjectName("gbLimits");
    auto* grid = new QGridLayout(limits);
    bxSLTSize = MakeCheck(limits, "bxSLTSize", "Stop loading a web site if its total size exceeds");
    edtSLTSize = MakeSpin(limits, "edtSLTSize", 0, kMaxTotalSizeKB, 1000);
    edtSLTSize->setAccessibleName("Total size limit");
    bxSLNumber = MakeCheck(limits, "bxSLNumber", "Stop loading if the total number of files exceeds");
    edtSLNumber = MakeSpin(limits, "edtSLNumber", 0, kMaxFileCount, 100);
    edtSLNumber->setAccessibleName("File number limit");
    grid->addWidget(bxSLTSize, 0, 0);
    grid->addWidget(edtSLTSize, 0, 1);
    grid->addWidget(new QLabel("KBytes", limits), 0, 2);
    grid->addWidget(bxSLNumber, 1, 0);
    grid->addWidget(edtSLNumber, 1, 1);
    grid->addWidget(new QLabel("files", limits), 1, 2);
    grid->setColumnStretch(3, 1);
    layout->addWidget(limits);
    auto* scan = new QGroupBox("Processing:", page);
    scan->setObjectName("gbProcessing");
    auto* scanLayout = new QVBoxLayout(scan);
    bxLJavaScript = MakeCheck(scan, "bxLJavaScript", "Enable scripts processing");
    bxLJavaClass = MakeCheck(scan, "bxLJavaClass", "Enable Java classes processing");
    scanLayout->addWidget(bxLJavaScript);
    scanLayout->addWidget(bxLJavaClass);
    cbRobots = MakeCheck(scan, "cbRobots", "Obey the servers' robots.txt");
    cbRobots->setToolTip("Reads each server's robots.txt first and leaves out what it keeps from Quarrow; a "
                         "Crawl-delay spaces the requests (30 seconds at most). A server whose robots.txt cannot be "
                         "read for a server error gives nothing.");
    scanLayout->addWidget(cbRobots);
    layout->addWidget(scan);
    layout->addWidget(CreateWarcBox(page));
    layout->addStretch(1);
    connect(bxSLTSize, &QCheckBox::toggled, edtSLTSize, &QWidget::setEnabled);
    connect(bxSLNumber, &QCheckBox::toggled, edtSLNumber, &QWidget::setEnabled);
    return page;
}

// The web archive: what each run sends and receives, kept as WARC files
// beside the copy (docs/web-archives.md).
QGroupBox* TdlgProp::CreateWarcBox(QWidget* page) {
    // The stem, size and index fields are enabled only while cbWarc is checked; UpdateEnabling
    // sees to this.
    gbWarc = new QGroupBox("Web archive:", page);
    gbWarc->setObjectName("gbWarc");
    auto* form = new QFormLayout(gbWarc);
    cbWarc = MakeCheck(gbWarc, "cbWarc", "Write a web archive (WARC)");
    cbWarc->setToolTip("Each download also keeps every request and reply as it travelled, in WARC files that web "
                       "archives and replay tools read. The stored copy stays the same.");
    edtWarcStem = new QLineEdit(gbWarc);
    edtWarcStem->setObjectName("edtWarcStem");
    edtWarcStem->setPlaceholderText("web-archive");
    edtWarcStem->setToolTip("Files are named STEM-00000.warc.gz, STEM-00001.warc.gz, ...; a name without a folder "
                            "lies in the download directory.");
    // The size runs from 1 to 1048576 MB. Fill shows 1024 when the stored size is 0, and Store
    // writes 1024 back as 0.
    edtWarcMaxSize = MakeSpin(gbWarc, "edtWarcMaxSize", 1, 1048576, 100);
    edtWarcMaxSize->setSuffix(" MB");
    cbWarcCdx = MakeCheck(gbWarc, "cbWarcCdx", "Keep a CDXJ index beside the files");
    form->addRow(cbWarc);
    form->addRow(Buddy(gbWarc, "File name stem:", edtWarcStem), edtWarcStem);
    form->addRow(Buddy(gbWarc, "New file after:", edtWarcMaxSize), edtWarcMaxSize);
    form->addRow(cbWarcCdx);
    connect(cbWarc, &QCheckBox::toggled, this, &TdlgProp::UpdateEnabling);
    return gbWarc;
}

QWidget* TdlgProp::CreateLinksPage() {
    auto* page = new QWidget;
    page->setObjectName("pgLinks");
    auto* layout = new QVBoxLayout(page);
    // Fill and Store map these three buttons onto LTranslate and LTMethod, not onto a single
    // stored index.
    QButtonGroup* group = AddRadioGroup(page, layout, "Link translation:",
                                        {"Offline Translation", "On-line Translation", "No Translation"},
                                        {"rbLOffline", "rbLOnline", "rbNotTranslate"}, "gbLinks");
    rbLOffline = static_cast<QRadioButton*>(group->button(0));
    rbLOnline = static_cast<QRadioButton*>(group->button(1));
    rbNotTranslate = static_cast<QRadioButton*>(group->button(2));
    auto* note = new QLabel(
        "Offline translation makes the links of stored pages lead to the stored files; on-line translation makes "
        "links to files that were not stored lead to their web addresses; without translation the pages keep the "
        "links the server sent.",
        page);
    note->setObjectName("lblLinksNote");
    note->setWordWrap(true);
    layout->addWidget(note);
    cbAdjustExt = MakeCheck(page, "cbAdjustExt", "Add the type's extension to stored file names that lack it");
    cbAdjustExt->setToolTip(
        "A style sheet \"style.css?v=1\" is stored as \"style.css@v=1.css\", a page \"q.php?a=1\" as "
        "\"q.php@a=1.html\", so that a browser opening the copy from disk knows each file's type. Files "
        "stored already keep their names.");
    layout->addWidget(cbAdjustExt);
    cbRenderScripts = MakeCheck(page, "cbRenderScripts", "Run the pages' scripts");
    auto* renderNote = new QLabel(
        "Opens each page in the built-in browser engine, lets its scripts run, and stores the page as they left "
        "it, with everything it loaded. For sites whose text, links or pictures are written by scripts. Slower "
        "than a plain copy.",
        page);
    renderNote->setObjectName("lblRenderScriptsNote");
    renderNote->setWordWrap(true);
    // A screen reader reads the note with the box: the label takes no focus.
    cbRenderScripts->setAccessibleDescription(renderNote->text());
    layout->addWidget(cbRenderScripts);
    layout->addWidget(renderNote);
    layout->addStretch(1);
    return page;
}

QWidget* TdlgProp::CreateSchedulePage() {
    // The item numbers of WhenBox (0 Manually to 5 Every) are stored as When; UpdateEnabling
    // decides from the item which of the other fields apply.
    auto* page = new QWidget;
    page->setObjectName("pgSchedule");
    auto* layout = new QVBoxLayout(page);
    auto* box = new QGroupBox("Download the Project:", page);
    box->setObjectName("gbSchedule");
    auto* form = new QFormLayout(box);
    WhenBox = new QComboBox(box);
    WhenBox->setObjectName("WhenBox");
    WhenBox->addItems({"Manually", "Daily", "Weekly", "Monthly", "Yearly", "Every"});
    dtpSTime = new QTimeEdit(box);
    dtpSTime->setObjectName("dtpSTime");
    dtpSTime->setDisplayFormat("HH:mm");
    dtpSTime->setMaximumWidth(120);
    WeekdayBox = new QComboBox(box);
    WeekdayBox->setObjectName("WeekdayBox");
    WeekdayBox->addItems({"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"});
    // Shown as 1 to 31, while the stored Day counts from 0.
    DayEdit = MakeSpin(box, "DayEdit", 1, 31);
    MonthBox = new QComboBox(box);
    MonthBox->setObjectName("MonthBox");
    MonthBox->addItems({"January", "February", "March", "April", "May", "June", "July", "August", "September",
                        "October", "November", "December"});
    OnceBox = MakeCheck(box, "OnceBox", "Only once");
    form->addRow(Buddy(box, "When:", WhenBox), WhenBox);
    m_lblTime = Buddy(box, "Time:", dtpSTime);
    form->addRow(m_lblTime, dtpSTime);
    form->addRow(Buddy(box, "Weekday:", WeekdayBox), WeekdayBox);
    form->addRow(Buddy(box, "Day:", DayEdit), DayEdit);
    form->addRow(Buddy(box, "Month:", MonthBox), MonthBox);
    form->addRow(OnceBox);
    layout->addWidget(box);
    layout->addStretch(1);
    connect(WhenBox, &QComboBox::currentIndexChanged, this, &TdlgProp::UpdateEnabling);
    return page;
}

QWidget* TdlgProp::CreatePasswordsPage() {
    // The button ids 0 to 3 are stored as pswMethod; the user name and password fields are enabled
    // only for id 0.
    auto* page = new QWidget;
    page->setObjectName("pgPasswords");
    auto* layout = new QVBoxLayout(page);
    m_pswGroup = AddRadioGroup(page, layout, "Protected web sites:",
                               {"Use this user name and password to log on to protected Web Sites",
                                "Prompt for user name and password on protected sites",
                                "Ignore protected sites and continue downloading", "Stop download if site is protected"},
                               {"rbSPsw1", "rbSPsw2", "rbSPsw3", "rbSPsw4"}, "gbPasswords");
    auto* login = new QGroupBox("Log on:", page);
    login->setObjectName("gbLogOn");
    auto* form = new QFormLayout(login);
    edtSPUsername = MakeEdit(login, "edtSPUsername");
    edtSPPassword = MakeEdit(login, "edtSPPassword");
    edtSPPassword->setEchoMode(QLineEdit::Password);
    form->addRow(Buddy(login, "User name:", edtSPUsername), edtSPUsername);
    form->addRow(Buddy(login, "Password:", edtSPPassword), edtSPPassword);
    layout->addWidget(login);
    // The login-form box exists only when a login hook was passed in.
    if (m_logIn) {
        // Sites with a login form rather than a password prompt.
        auto* session = new QGroupBox("Login form:", page);
        session->setObjectName("gbLoginForm");
        auto* inner = new QVBoxLayout(session);
        auto* note = new QLabel("For a site that asks for its login in a page: log in once in the internal "
                                "browser, and this Project's downloads use that login.",
                                session);
        note->setObjectName("lblLoginForm");
        note->setWordWrap(true);
        auto* logIn = new QPushButton("Log &In in Browser...", session);
        logIn->setObjectName("btnLogIn");
        logIn->setAccessibleName("Log In in Browser");
        logIn->setToolTip("Closes this dialog, keeping its changes, and opens the Project's start address in the "
                          "internal browser");
        inner->addWidget(note);
        inner->addWidget(logIn, 0, Qt::AlignLeft);
        layout->addWidget(session);
        // The button goes through accept, so Store runs and the changes are kept;
        // EditProjectProperties calls the hook once the dialog has closed.
        connect(logIn, &QPushButton::clicked, this, [this] {
            m_logInAsked = true;
            accept();
        });
    }
    layout->addStretch(1);
    connect(m_pswGroup, &QButtonGroup::idClicked, this, &TdlgProp::UpdateEnabling);
    return page;
}

QWidget* TdlgProp::CreateCertificatesPage() {
    auto* page = new QWidget;
    page->setObjectName("pgCertificates");
    auto* layout = new QVBoxLayout(page);
    auto* box = new QGroupBox("Trusted hosts:", page);
    box->setObjectName("gbTrustedHosts");
    auto* inner = new QVBoxLayout(box);
    // Store collapses the whitespace in this text into single spaces and trims its ends.
    edtTrustedHosts = MakeEdit(box, "edtTrustedHosts");
    auto* label = Buddy(box, "Accept the certificates of these https hosts without checking them:", edtTrustedHosts);
    label->setWordWrap(true);
    auto* note = new QLabel(
        "Separate host names with spaces, commas or semicolons. Only for this Project's downloads; a certificate "
        "that is not checked does not prove who answers, so name only hosts you know, such as a test server with "
        "a certificate of its own.",
        box);
    note->setObjectName("lblTrustedNote");
    note->setWordWrap(true);
    inner->addWidget(label);
    inner->addWidget(edtTrustedHosts);
    inner->addWidget(note);
    layout->addWidget(box);
    layout->addStretch(1);
    return page;
}

// ---- Selection, enabling ----

void TdlgProp::NodeSelected(int index) {
    // A category node loads its record into the shared file-type page. A keyword node makes sure a
    // view item is chosen (currentIndex is -1 when none is) and reloads the list. Any other node
    // changes nothing here.
    if (index >= pnText && index <= pnOther) {
        m_category = index - pnText;
        FillFileType();
    } else if (index >= pnServer && index <= pnFilename) {
        QComboBox* view = m_filterView[static_cast<size_t>(index - pnServer)];
        if (view->currentIndex() < 0) view->setCurrentIndex(0);
        ShowKeywordList(index - pnServer);
    }
}

// Works out every dependent enabled state from the widgets, not from m_project. For When, 0
// (Manually) disables the time and Only once, 2 enables the weekday, 3 the day, 4 the day and the
// month, and 5 turns the time label into "Time interval:".
void TdlgProp::UpdateEnabling() {
    edtLev->setEnabled(cbLevel->isChecked());
    for (QWidget* field : std::initializer_list<QWidget*>{edtWarcStem, edtWarcMaxSize, cbWarcCdx})
        field->setEnabled(cbWarc->isChecked());
    edtFMModf->setEnabled(m_fmGroup->checkedId() == 3);
    const int when = WhenBox->currentIndex();
    dtpSTime->setEnabled(when > 0);
    m_lblTime->setText(when == 5 ? "Time interval:" : "Time:");
    WeekdayBox->setEnabled(when == 2);
    DayEdit->setEnabled(when == 3 || when == 4);
    MonthBox->setEnabled(when == 4);
    OnceBox->setEnabled(when > 0);
    const bool login = m_pswGroup->checkedId() == 0;
    edtSPUsername->setEnabled(login);
    edtSPPassword->setEnabled(login);
    m_gbProtocols->setEnabled(m_protGroup->checkedId() == 2);
    // The last choice is the custom one. That is id 3 of the four server buttons, and id 2 of the
    // three directory or filename buttons.
    for (size_t f = 0; f < 3; ++f)
        m_filterKeywords[f]->setEnabled(m_filterChoice[f]->checkedId() == m_filterChoice[f]->buttons().size() - 1);
}

// ---- Filling and storing ----

void TdlgProp::Fill() {
    // m_loading keeps the change handlers from writing back, and keeps AddressChanged from
    // renaming the Project while the stored address goes in.
    m_loading = true;
    const TDClass& p = m_project;
    edtCaption->setText(QString::fromStdString(p.Caption));
    edtURL->setText(QString::fromStdString(p.URL));
    // A Lev of kLevelLimitOff or more means no limit, with the level kept above that offset. So
    // kLevelLimitOff + 3 shows 3 with the box unchecked.
    const bool limited = p.Lev < kLevelLimitOff;
    edtLev->setValue(limited ? p.Lev : p.Lev - kLevelLimitOff);
    cbLevel->setChecked(limited);
    // button() gives null for an id outside the group, and then no download mode is checked.
    if (QAbstractButton* b = m_fmGroup->button(p.FMGroup)) b->setChecked(true);
    // The maximum is set first, so FM3Lev is clamped to the level just shown.
    edtFMModf->setMaximum(edtLev->value());
    edtFMModf->setValue(p.FM3Lev);

    bxSLTSize->setChecked(p.LimBTSize);
    edtSLTSize->setValue(p.LimTSize);
    bxSLNumber->setChecked(p.LimBNumber);
    edtSLNumber->setValue(p.LimNumber);
    // Set directly because setChecked emits toggled only when the state changes, so the
    // connections would not fix a spin box's state when the box keeps its default.
    edtSLTSize->setEnabled(p.LimBTSize);
    edtSLNumber->setEnabled(p.LimBNumber);
    bxLJavaScript->setChecked(p.EnableScript);
    bxLJavaClass->setChecked(p.EnableJava);

    for (int c = 0; c < ftCount; ++c)
        Node(pnText + c)->setCheckState(0, p.FileTypes[static_cast<size_t>(c)].Exclude ? Qt::Unchecked : Qt::Checked);

    if (QAbstractButton* b = m_protGroup->button(p.RProtBx)) b->setChecked(true);
    // Bit i of RProt checks cbUP[i]. For example, RProt 5 checks HTTP and local files, and -1
    // checks all three.
    for (int bit = 0; bit < 3; ++bit) cbUP[static_cast<size_t>(bit)]->setChecked((p.RProt >> bit) & 1);
    // The stored order and the item order differ: stored 1, 2 and 3 show items 2, 3 and 1.
    // kServerValue in Store maps them back, and an out-of-range value shows item 0.
    static constexpr int kServerItem[4] = {0, 2, 3, 1};  // stored value -> item
    m_filterChoice[0]->button(p.RSrvsBx >= 0 && p.RSrvsBx < 4 ? kServerItem[p.RSrvsBx] : 0)->setChecked(true);
    if (QAbstractButton* b = m_filterChoice[1]->button(p.RPathBx)) b->setChecked(true);
    if (QAbstractButton* b = m_filterChoice[2]->button(p.RFileBx)) b->setChecked(true);

    // A true LTranslate means no translation, and it takes precedence over LTMethod.
    if (p.LTranslate) rbNotTranslate->setChecked(true);
    else if (p.LTMethod == 1) rbLOnline->setChecked(true);
    else rbLOffline->setChecked(true);
    cbAdjustExt->setChecked(p.AdjustExtension);
    cbRenderScripts->setChecked(p.RenderScripts);
    cbRobots->setChecked(p.Robots);
    cbWarc->setChecked(p.WarcWrite);
    edtWarcStem->setText(QString::fromStdString(p.WarcStem));
    // A stored size of 0 or below shows the 1024 MB default.
    edtWarcMaxSize->setValue(p.WarcMaxSize > 0 ? p.WarcMaxSize : 1024);
    cbWarcCdx->setChecked(p.WarcCdx);

    WhenBox->setCurrentIndex(p.When >= 0 && p.When < 6 ? p.When : 0);
    // The modulo keeps the time in range; a stored Hour of 25 shows as 1.
    dtpSTime->setTime(QTime(p.Hour % 24, p.Minute % 60));
    WeekdayBox->setCurrentIndex(p.Weekday >= 0 && p.Weekday < 7 ? p.Weekday : 0);
    // Day is stored counting from 0, so 0 shows as 1.
    DayEdit->setValue(p.Day + 1);
    MonthBox->setCurrentIndex(p.Month >= 0 && p.Month < 12 ? p.Month : 0);
    OnceBox->setChecked(p.Once);

    if (QAbstractButton* b = m_pswGroup->button(p.pswMethod)) b->setChecked(true);
    edtSPUsername->setText(QString::fromStdString(p.User));
    edtSPPassword->setText(QString::fromStdString(p.Psw));
    edtTrustedHosts->setText(QString::fromStdString(p.TrustedHosts));
    QStringList words;
    for (const std::string& word : p.SessionEx) words.append(QString::fromStdString(word));
    edtSessionEx->setPlainText(words.join('\n'));
    // m_loading is cleared before UpdateEnabling, which then reflects the values just filled in.
    m_loading = false;
    UpdateEnabling();
}

// Writes only the fields not already written as they change; FileTypes, the keyword lists and
// FMGroup are already in m_project. NumberOr gives the fallback when a spin box's text does not
// parse.
void TdlgProp::Store() {
    TDClass& p = m_project;
    p.Caption = edtCaption->text().toStdString();
    if (!m_mode.Template) p.URL = edtURL->text().trimmed().toStdString();
    // For example, 3 with the box unchecked is stored as 3 + kLevelLimitOff, which Fill reads back
    // as 3, unlimited.
    p.Lev = NumberOr(edtLev->text(), 1) + (cbLevel->isChecked() ? 0 : kLevelLimitOff);
    p.FM3Lev = NumberOr(edtFMModf->text(), 0);

    p.LimBTSize = bxSLTSize->isChecked();
    p.LimTSize = NumberOr(edtSLTSize->text(), 10000);
    p.LimBNumber = bxSLNumber->isChecked();
    p.LimNumber = NumberOr(edtSLNumber->text(), 5000);
    p.EnableScript = bxLJavaScript->isChecked();
    p.EnableJava = bxLJavaClass->isChecked();

    p.RProtBx = m_protGroup->checkedId();
    int bits = 0;
    for (int bit = 0; bit < 3; ++bit)
        if (cbUP[static_cast<size_t>(bit)]->isChecked()) bits |= 1 << bit;
    // Unchanged boxes keep the stored form (a new Project's -1 means all
    // three), so OK alone leaves the Project as it was.
    if (bits != (p.RProt & 7)) p.RProt = bits;
    static constexpr int kServerValue[4] = {0, 3, 1, 2};  // item -> stored value
    // checkedId is -1 when no button is checked; max makes that item 0, which maps to stored 0.
    p.RSrvsBx = kServerValue[std::max(0, m_filterChoice[0]->checkedId())];
    p.RPathBx = std::max(0, m_filterChoice[1]->checkedId());
    p.RFileBx = std::max(0, m_filterChoice[2]->checkedId());

    p.LTranslate = rbNotTranslate->isChecked();
    p.LTMethod = rbLOnline->isChecked() ? 1 : 0;
    p.AdjustExtension = cbAdjustExt->isChecked();
    p.RenderScripts = cbRenderScripts->isChecked();
    p.Robots = cbRobots->isChecked();
    p.WarcWrite = cbWarc->isChecked();
    p.WarcStem = edtWarcStem->text().trimmed().toStdString();
    // A box ticked with no name still archives, under the name the field shows.
    if (p.WarcWrite && p.WarcStem.empty()) p.WarcStem = edtWarcStem->placeholderText().toStdString();
    // 1024 is stored as 0, the form Fill reads back as 1024.
    p.WarcMaxSize = edtWarcMaxSize->value() == 1024 ? 0 : edtWarcMaxSize->value();
    p.WarcCdx = cbWarcCdx->isChecked();

    p.When = WhenBox->currentIndex();
    p.Hour = dtpSTime->time().hour();
    p.Minute = dtpSTime->time().minute();
    p.Weekday = WeekdayBox->currentIndex();
    // The shown 1 to 31 becomes 0 to 30; unparseable text counts as 1 and so gives 0.
    p.Day = std::clamp(NumberOr(DayEdit->text(), 1) - 1, 0, 30);
    p.Month = MonthBox->currentIndex();
    p.Once = OnceBox->isChecked();

    p.pswMethod = std::max(0, m_pswGroup->checkedId());
    p.User = edtSPUsername->text().toStdString();
    p.Psw = edtSPPassword->text().toStdString();
    p.TrustedHosts = edtTrustedHosts->text().simplified().toStdString();
    p.SessionEx.clear();
    // Blank lines and lines of spaces only are dropped, and each word is stored trimmed.
    for (const QString& word : edtSessionEx->toPlainText().split('\n', Qt::SkipEmptyParts))
        if (!word.trimmed().isEmpty()) p.SessionEx.push_back(word.trimmed().toStdString());
}

// The login button also closes through here, so its changes are stored as well.
void TdlgProp::accept() {
    Store();
    PropertyFrame::accept();
}

// Runs the dialog modally. On cancel it returns false and project is not touched. On accept the
// edited copy replaces project, apart from the run fields named below.
bool EditProjectProperties(QWidget* parent, TDClass& project, const ProjectDialogMode& mode,
                           const TKeywordSource& keywords, const TLogInHook& logIn) {
    TdlgProp dialog(parent, project, mode, keywords, logIn);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Downloads go on while the dialog is open: the run's times and counters
    // stay the live ones rather than those of the copy.
    TDClass& edited = dialog.project();
    edited.LastStart = project.LastStart;
    edited.LastEnd = project.LastEnd;
    edited.S200 = project.S200;
    edited.S304 = project.S304;
    edited.S400 = project.S400;
    edited.SErr = project.SErr;
    edited.SAbr = project.SAbr;
    edited.SPar = project.SPar;
    project.Assign(edited);
    // The hook runs only after the edited values are in project.
    if (dialog.LogInAsked() && logIn) logIn();
    return true;
}

}  // namespace quarrow::gui

#include "gui/shell/status_panels.h"

#include "config/ui_strings.h"
#include "gui/shell/panel_label.h"
#include "projects/project.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>

namespace quarrow::gui {

namespace {

// Design widths of the panels for a font in which kSample is 42 pixels wide.
constexpr std::array<int, 6> kDesignWidths{80, 150, 130, 130, 100, 150};
// The panels from left to right: the not-modified files beside the files done.
constexpr std::array<int, 6> kPanelOrder{0, 1, StatusPanels::kNotModifiedPanel, 2, 3, 4};
constexpr const char* kSample = "Quarrow";
constexpr int kSampleDesignWidth = 42;

QString S(int n) { return QString::fromStdString(UIString(n)); }

}  // namespace

StatusPanels::StatusPanels(QWidget* parent)
    : QStatusBar(parent), m_refresh(new QTimer(this)), m_gauge(new QProgressBar(this)), m_hint(new PanelLabel(this)) {
    m_refresh->setObjectName("displayRefresh");  // tests wait for these before a screenshot
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(100);
    connect(m_refresh, &QTimer::timeout, this, &StatusPanels::Show);
    setObjectName("StatusBar");
    setAccessibleName(tr("Status bar"));
    const int sample = fontMetrics().horizontalAdvance(kSample);
    for (int i : kPanelOrder) {
        auto* label = new PanelLabel(this);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        // A fixed width: a new text never lays the bar out again.
        if (i != 4) label->setFixedWidth(kDesignWidths[i] * sample / kSampleDesignWidth);
        else label->setMinimumWidth(kDesignWidths[i] * sample / kSampleDesignWidth);
        label->setAccessibleDescription(i == 0 ? tr("State") : i == 1 ? tr("Files done") : i == 2 ? tr("Queue")
                                        : i == 3 ? tr("Size") : i == 4 ? tr("Speed") : tr("Not modified"));
        m_panels[i] = label;
        // Permanent: the status bar's message hides its other widgets.
        addPermanentWidget(label);
        if (i == kNotModifiedPanel) label->hide();
    }
    m_hint->setObjectName("StatusHint");
    m_hint->setAccessibleDescription(tr("Hint"));
    m_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // a long hint never widens the window
    addPermanentWidget(m_hint, 1);
    connect(this, &QStatusBar::messageChanged, m_hint, [this](const QString& text) {
        m_hint->setText(text);
        m_hint->setAccessibleName(text);
    });
    m_texts[0] = S(48);
    m_texts[4] = S(19) + ": 0 " + S(20);
    Show();
    m_gauge->setObjectName("Gauge");
    m_gauge->setAccessibleName(tr("Progress"));
    m_gauge->setTextVisible(false);
    m_gauge->setFixedSize(77, 14);
    m_gauge->hide();
}

void StatusPanels::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    m_gauge->move(1, (height() - m_gauge->height()) / 2);
    m_gauge->raise();
}

// The status bar's own painting, less its message: the hint area shows that.
void StatusPanels::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
    for (QLabel* label : m_panels) {
        if (!label->isVisible()) continue;
        option.rect = label->geometry().adjusted(-1, -1, 1, 1);
        style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &option, &painter, label);
    }
}

QString StatusPanels::Hint() const { return m_hint->text(); }

void StatusPanels::SetPanel(int panel, const QString& text) {
    if (panel < 0 || panel > 5 || m_texts[panel] == text) return;
    m_texts[panel] = text;
    if (!m_refresh->isActive()) m_refresh->start();
}

void StatusPanels::Show() {
    for (std::size_t i = 0; i < m_panels.size(); ++i)
        if (m_panels[i]->text() != m_texts[i]) {
            m_panels[i]->setText(m_texts[i]);
            m_panels[i]->setAccessibleName(m_texts[i]);
            if (i == std::size_t{kNotModifiedPanel}) m_panels[i]->setVisible(!m_texts[i].isEmpty());
        }
}

QString StatusPanels::Panel(int panel) const { return panel >= 0 && panel <= 5 ? m_texts[panel] : QString(); }

QString StatusPanels::SizeText(const TDClass& project) {
    return S(14) + ": " + QString::number(project.BytesLoaded / 1024) + " " + S(15);
}

void StatusPanels::ShowProject(const TDClass& project) {
    // The files done include those confirmed unchanged and those that failed:
    // only the ones that came are "downloaded", the unchanged ones have a
    // panel of their own (the hint tells the failures).
    const int notModified = std::max(project.S304, 0);
    SetPanel(1, S(11) + ": " + QString::number(std::max(project.S200, 0)) + " " + S(12));
    SetPanel(kNotModifiedPanel,
             notModified > 0 ? tr("Not modified") + ": " + QString::number(notModified) + " " + S(12) : QString());
    SetPanel(2, S(13) + ": " + QString::number(project.QueuedCount) + " " + S(12));
    SetPanel(3, SizeText(project));
}

void StatusPanels::AddBytes(int64_t bytes) { m_samples.back() += bytes; }

void StatusPanels::Tick() {
    int64_t sum = 0;
    for (int64_t s : m_samples) sum += s;
    SetPanel(4, S(19) + ": " + QString::number(sum / 5) + " " + S(20));
    for (std::size_t i = 0; i + 1 < m_samples.size(); ++i) m_samples[i] = m_samples[i + 1];
    m_samples.back() = 0;
}

}  // namespace quarrow::gui

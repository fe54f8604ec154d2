#pragma once
// The main window's status bar: five panels (engine state, files done,
// queue, size, speed) scaled to the font, a sixth beside the files done for
// the files a run found not modified (shown only when there are any: an
// update of an unchanged site is not a download), the gauge over its left end, and
// the five one-second speed samples behind the speed panel. Hints (the
// status bar's own message) show in a hint area after the panels, so the
// panels never leave the screen. A panel's accessible name is its shown text
// and its role ("State", "Files done", ...) its description, and it offers
// the text interface, so a screen reader reads what a sighted user sees. The labels show the panels' texts at
// most ten times a second.
#include <QStatusBar>

#include <array>
#include <cstdint>

class QLabel;
class QProgressBar;
class QTimer;

namespace quarrow {
class TDClass;
}

namespace quarrow::gui {

class StatusPanels : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusPanels(QWidget* parent = nullptr);

    // Panel 5, the files not modified, stands after panel 1; it is hidden while its text is empty.
    static constexpr int kNotModifiedPanel = 5;
    void SetPanel(int panel, const QString& text);
    QString Panel(int panel) const;
    // Panels 1 to 3 and 5 for a Project: files done (those not modified
    // apart), queue, size.
    void ShowProject(const TDClass& project);
    static QString SizeText(const TDClass& project);

    // Bytes received during the current second.
    void AddBytes(int64_t bytes);
    // The one-second tick: shows the average of the samples, then starts a new one.
    void Tick();

    QProgressBar* gauge() const { return m_gauge; }
    // The shown hint (empty when none).
    QString Hint() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Show();

    std::array<QLabel*, 6> m_panels{};
    std::array<QString, 6> m_texts;
    QTimer* m_refresh;
    std::array<int64_t, 5> m_samples{};
    QProgressBar* m_gauge;
    QLabel* m_hint;
};

}  // namespace quarrow::gui

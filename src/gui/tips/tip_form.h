#pragma once
// The "Tip of the Day" window: one usage hint at a time, starting with a
// random one, "Next Tip" to step on (after the last comes the first) and the
// check box that decides whether the window opens by itself after start-up.
// The caller sets the check box before showing the window and reads it back
// once it has closed. The component names are the language file's names.
#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace quarrow::gui {

class TTipForm : public QDialog {
    Q_OBJECT
public:
    explicit TTipForm(QWidget* parent = nullptr);

    QCheckBox* cbShowOnStart() const { return m_cbShowOnStart; }
    // The position in Box of the tip shown.
    int TipIndex() const { return m_tipIndex; }

    // "Next Tip": the following tip, the first after the last.
    void tb2Click();

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Tip index of Box with each "||" made a line break.
    QString TipText(int index) const;
    void ShowTip();

    QLabel* m_label3 = nullptr;
    QListWidget* m_box = nullptr;
    QCheckBox* m_cbShowOnStart = nullptr;
    int m_tipIndex = 0;
};

}  // namespace quarrow::gui

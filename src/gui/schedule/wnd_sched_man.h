#pragma once
// TwndSchedMan, "Schedule manager": the tool window that shows one kind of
// schedule at a time (daily, weekly, monthly, yearly) on a time scale with a
// marker per Project, names the Project and time under the pointer, and
// moves, removes and adds schedules by dragging (SchedulePaint). It floats
// or sits in the main window's bottom panel like the progress window.
#include "gui/schedule/schedule_scale.h"

#include <QDockWidget>

#include <functional>

class QComboBox;
class QLabel;

namespace quarrow {
class TDClass;
}

namespace quarrow::gui {

class ProjectTreeModel;
class SchedulePaint;

class TwndSchedMan : public QDockWidget {
    Q_OBJECT
public:
    explicit TwndSchedMan(ProjectTreeModel* model, QWidget* parent = nullptr);

    // Takes the shown Projects from the tree again (the tree changes it itself).
    void Rebuild();
    SchedulePaint* paintBox() const { return m_paint; }

    // A Project's schedule changed here (its tree picture, the saved state).
    std::function<void(TDClass& project)> ScheduleChanged;
    // Select the Project and open its properties at the Scheduling page.
    std::function<void(TDClass& project)> OpenProperties;
    // Called when the user closes the window (the View switch goes off).
    std::function<void()> OnClosedByUser;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ShowPointed(const TDClass* project, const QString& schedule);

    ProjectTreeModel* m_model;
    QComboBox* m_cbWhen;
    QLabel* m_lblPrj;
    QLabel* m_lblSch;
    SchedulePaint* m_paint;
    QString m_prjCaption, m_schCaption;  // "Project name: ", "Scheduled to: "
};

}  // namespace quarrow::gui

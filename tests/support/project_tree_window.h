#pragma once
// The main window over a small Project tree, for the Projects tab's tests:
// the tree written to a temporary data directory, the window opened on it,
// nodes found and clicked by caption, and message boxes answered as a user
// answers them.
#include "gui/projects/project_commands.h"
#include "gui/projects/project_tree_model.h"
#include "gui/projects/project_tree_view.h"
#include "gui/shell/main_form.h"
#include "projects/folder.h"
#include "shell/program_session.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <deque>
#include <memory>

namespace quarrow::test {

// Answers the message boxes that open, in order, with the given buttons;
// a box beyond them is closed with Escape and noted as unexpected.
class BoxAnswers : public QObject {
public:
    struct Seen {
        QString Title, Text;
    };
    explicit BoxAnswers(std::deque<QMessageBox::StandardButton> answers) : m_answers(std::move(answers)) {
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswers::look);
        m_timer.start(5);
    }
    const QList<Seen>& seen() const { return m_seen; }
    QStringList texts() const {
        QStringList out;
        for (const Seen& s : m_seen) out << s.Text;
        return out;
    }
    int unexpected() const { return m_unexpected; }
    bool done() const { return m_answers.empty(); }

private:
    void look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || m_answered.contains(box)) return;
        m_answered << box;
        m_seen << Seen{box->windowTitle(), box->text()};
        if (m_answers.empty()) {
            ++m_unexpected;
            QMetaObject::invokeMethod(box, [box] { box->reject(); }, Qt::QueuedConnection);
            return;
        }
        QAbstractButton* button = box->button(m_answers.front());
        m_answers.pop_front();
        QMetaObject::invokeMethod(box, [button] { button->click(); }, Qt::QueuedConnection);
    }
    std::deque<QMessageBox::StandardButton> m_answers;
    QList<Seen> m_seen;
    QList<QPointer<QMessageBox>> m_answered;
    int m_unexpected = 0;
    QTimer m_timer;
};

// One Project of the tree written before the window opens.
struct ProjectSpec {
    const char* Folder;
    const char* Caption;
};

// Writes folders (in order of first mention) with their Projects; every
// folder stores under downloadDir when it is given. Returns each Project's
// identifier by caption (empty when the tree could not be saved).
inline QMap<QString, int> WriteProjectTree(const std::vector<ProjectSpec>& projects,
                                           const std::string& downloadDir = {}) {
    QMap<QString, int> iids;
    ProgramSession session;
    session.Start();
    session.tree().Folders.clear();
    for (const ProjectSpec& spec : projects) {
        TDContainer* folder = nullptr;
        for (const auto& top : session.tree().Folders)
            if (top->Caption == spec.Folder) folder = top.get();
        if (!folder) {
            folder = session.AddFolder(spec.Folder);
            folder->Dir = downloadDir;
        }
        if (!spec.Caption) continue;
        auto project = std::make_unique<TDClass>();
        project->ResetToDefaults();
        project->Caption = spec.Caption;
        project->URL = std::string("http://") + spec.Caption + ".test/";
        project->IID = session.NewProjectIID();
        iids[spec.Caption] = project->IID;
        folder->AddChild(std::move(project));
    }
    if (!session.SaveChanges()) iids.clear();
    return iids;
}

class ProjectTreeWindow {
public:
    ProjectTreeWindow() {
        session.Start();
        form = std::make_unique<gui::TMainForm>(session);
        form->resize(900, 640);
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        tree = form->findChild<gui::ProjectTreeView*>("PrTree");
        commands = form->projectCommands();
        QVERIFY(tree && commands);
    }
    ~ProjectTreeWindow() {
        form->SetCloseIdleLimit(0);
        form.reset();
    }

    gui::ProjectTreeModel* model() const { return commands->model(); }

    TDVClass* find(const QString& caption) const {
        TDVClass* found = nullptr;
        for (const auto& top : session.tree().Folders) {
            if (QString::fromStdString(top->Caption) == caption) return top.get();
            top->ForEachNode([&](TDVClass& node) {
                if (!found && QString::fromStdString(node.Caption) == caption) found = &node;
            });
        }
        return found;
    }
    TDClass* project(const QString& caption) const { return dynamic_cast<TDClass*>(find(caption)); }
    TDContainer* folder(const QString& caption) const { return dynamic_cast<TDContainer*>(find(caption)); }

    // The node's row on screen, scrolled into view.
    QRect rectOf(const QString& caption) const {
        const QModelIndex index = model()->IndexOf(find(caption));
        tree->scrollTo(index);
        return tree->visualRect(index);
    }

    // Clicks the node as a user does; the tree gets the focus.
    void click(const QString& caption) {
        // A closed message box leaves the offscreen platform without an active window.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        const QRect rect = rectOf(caption);
        QVERIFY2(rect.isValid(), qPrintable(caption));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
        tree->setFocus();  // the offscreen platform does not always move focus on a click
        QTRY_VERIFY(tree->hasFocus());
        QCOMPARE(tree->CurrentNode(), find(caption));
    }

    // Clicks a toolbar button by its name ("tbCut1", "tbPaste1", ...).
    void press(const char* button) {
        auto* widget = form->findChild<QWidget*>(button);
        QVERIFY2(widget, button);
        QVERIFY2(widget->isEnabled(), button);
        QTest::mouseClick(widget, Qt::LeftButton);
    }

    // The captions of a folder's children, in order.
    QStringList children(const QString& folderCaption) const {
        QStringList out;
        if (TDContainer* f = folder(folderCaption))
            for (const auto& child : f->Children) out << QString::fromStdString(child->Caption);
        return out;
    }
    QStringList topFolders() const {
        QStringList out;
        for (const auto& top : session.tree().Folders) out << QString::fromStdString(top->Caption);
        return out;
    }

    mutable ProgramSession session;
    std::unique_ptr<gui::TMainForm> form;
    gui::ProjectTreeView* tree = nullptr;
    gui::ProjectCommands* commands = nullptr;
};

// The folders and Projects of the saved database, as "Folder/Project" lines.
inline QStringList SavedTree() {
    ProgramSession session;
    session.Start(SessionAccess::ReadOnly);
    QStringList lines;
    for (const auto& top : session.tree().Folders) {
        lines << QString::fromStdString(top->Caption);
        for (const auto& child : top->Children)
            lines << QString::fromStdString(top->Caption + "/" + child->Caption);
    }
    return lines;
}

}  // namespace quarrow::test

/*
 * Keeps the list of windows that take part in translation, applies the loaded language lines to
 * them and writes a template of their texts. Windows join through ApplyLanguage and are held by
 * QPointer, so destroyed ones drop out the next time the list is read. ApplyLanguageLines drives
 * JoinedWindows: EnterSection picks the windows bearing a section's name, limited to one target
 * when given, and the setters then act on those windows' components, matched by name without
 * regard to case. LoadLanguageFile replaces the global lines and applies them to every joined
 * window.
 */
#include "gui/extras/language_windows.h"

#include "config/language_file.h"
#include "config/language_lines.h"
#include "config/language_template.h"
#include "config/ui_strings.h"
#include "gui/extras/language_components.h"
#include "platform/ascii_case.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <vector>

namespace quarrow::gui {

namespace {

QList<QPointer<QWidget>>& Joined() {
    static QList<QPointer<QWidget>> windows;
    // Pruning on every access means no caller ever sees a destroyed window.
    windows.removeIf([](const QPointer<QWidget>& window) { return window.isNull(); });
    return windows;
}

bool SameName(const QObject* object, const std::string& name) {
    return EqualsNoCase(object->objectName().toStdString(), name);
}

// The walk's view of the joined windows, with an optional target.
class JoinedWindows : public LanguageWindows {
public:
    explicit JoinedWindows(QWidget* target) : m_target(target) {}

    Section EnterSection(const std::string& name) override {
        // Cleared first, so no window of the previous section takes this section's lines.
        m_current.clear();
        bool named = false;
        for (QWidget* window : LanguageWindowList()) {
            if (!SameName(window, name)) continue;
            named = true;
            // Every window of that name takes the font, even one other than the target.
            ApplyLanguageFont(window, QString::fromStdString(LanguageFont));
            // Several windows of one name (two dialogs of a kind) all take it.
            if (!m_target || window == m_target) m_current << window;
        }
        if (!named) return Section::NoWindow;
        // NoWindow: no joined window has the name; OtherWindow: only windows other than the target
        // do; Apply otherwise.
        return m_current.isEmpty() ? Section::OtherWindow : Section::Apply;
    }

    void SetWindowCaption(const std::string& text) override {
        for (QWidget* window : m_current) {
            // The accessible name follows the title only where it equalled the title.
            if (window->accessibleName() == window->windowTitle()) window->setAccessibleName(QString::fromStdString(text));
            window->setWindowTitle(QString::fromStdString(text));
        }
    }

    void SetComponentText(const std::string& component, const std::string& property,
                          const std::string& text) override {
        for (QWidget* window : m_current) {
            for (QObject* candidate : Components(window)) {
                if (!SameName(candidate, component)) continue;
                gui::SetComponentText(candidate, QString::fromStdString(property), QString::fromStdString(text));
                // Menus and their items take the desktop's menu font.
                if (candidate->isWidgetType() && !candidate->inherits("QMenu"))
                    ApplyLanguageFont(static_cast<QWidget*>(candidate), QString::fromStdString(LanguageFont));
                // Only the first component of that name in each window takes the line.
                break;
            }
        }
    }

private:
    // Setting texts makes no controls, so one walk over a window's children serves all its lines.
    const std::vector<QObject*>& Components(QWidget* window) {
        auto found = m_components.find(window);
        // Each window is walked once on first use; the cache lives only as long as this walk.
        if (found == m_components.end()) found = m_components.emplace(window, LanguageComponents(window)).first;
        return found->second;
    }

    QWidget* m_target;
    QList<QWidget*> m_current;
    std::map<QWidget*, std::vector<QObject*>> m_components;
};

void Join(QWidget* window) {
    QList<QPointer<QWidget>>& windows = Joined();
    for (const QPointer<QWidget>& joined : windows)
        if (joined == window) return;
    windows << window;
}

}  // namespace

QList<QWidget*> LanguageWindowList() {
    QList<QWidget*> windows;
    for (const QPointer<QWidget>& window : Joined()) windows << window.data();
    return windows;
}

void ApplyLanguage(QWidget* window) {
    if (!window) return;
    Join(window);
    // The window joins even with no lines loaded, so a later LoadLanguageFile reaches it.
    if (LanguageLines.empty()) return;
    JoinedWindows windows(window);
    ApplyLanguageLines(LanguageLines, windows);
}

void ApplyLanguageToAll() {
    if (LanguageLines.empty()) return;
    // A null target means every joined window of a section's name takes its lines.
    JoinedWindows windows(nullptr);
    ApplyLanguageLines(LanguageLines, windows);
}

QString LoadLanguageFile(const QString& path) {
    LanguageFileRead read = ReadLanguageFile(path.toStdString());
    // The lines are replaced and applied before the read's problem text goes back to the caller.
    LanguageLines = std::move(read.Lines);
    ApplyLanguageToAll();
    return QString::fromStdString(read.Problem);
}

bool WriteLanguageTemplateFile(const QString& path, QString* error) {
    std::vector<LanguageWindowTexts> windows;
    for (QWidget* window : LanguageWindowList()) {
        // Each window lists its name and title, then its components' texts in component order.
        LanguageWindowTexts texts{window->objectName().toStdString(), window->windowTitle().toStdString(), {}};
        for (QObject* component : LanguageComponents(window))
            for (LanguageText& text : ComponentTexts(component)) texts.Texts.push_back(std::move(text));
        windows.push_back(std::move(texts));
    }
    std::string problem;
    if (WriteLanguageTemplate(path.toStdString(), windows, UIStrings, &problem)) return true;
    // error may be null when the caller only needs the result.
    if (error) *error = QString::fromStdString(problem);
    return false;
}

}  // namespace quarrow::gui

#include "gui/shell/user_guide.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace quarrow::gui {

QStringList UserGuideFolders() {
    const QString programDir = QCoreApplication::applicationDirPath();
    // Beside the program in the build tree; the installed documentation
    // folder relative to it, so an installation moved as a whole still finds it.
    return {programDir, QDir::cleanPath(programDir + "/" + QStringLiteral(QUARROW_DOC_FROM_BIN))};
}

QString UserGuidePath() {
    for (const QString& folder : UserGuideFolders()) {
        const QFileInfo guide(folder + "/" + kUserGuideName);
        if (guide.isFile()) return guide.absoluteFilePath();
    }
    return {};
}

}  // namespace quarrow::gui

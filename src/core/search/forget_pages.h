#pragma once
// Taking deleted files out of the index (ForgetProjectPages, for a deleted
// Project, is declared in search_index.h).
#include <QString>
#include <QStringList>

namespace quarrow {

// The rows of these stored files (absolute paths) leave the index of dataDir.
void ForgetStoredPages(const QString& dataDir, const QStringList& storedPaths);

}  // namespace quarrow

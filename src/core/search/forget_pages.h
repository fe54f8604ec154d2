#pragma once
// Taking deleted files out of the index (ForgetProjectPages, for a deleted
// Project, is declared in search_index.h).
#include <QString>
#include <QStringList>

namespace quarrow {

// The rows of these stored files (absolute paths) leave the index of dataDir.
void ForgetStoredPages(const QString& dataDir, const QStringList& storedPaths);

// The rows of every stored file inside folder (an absolute path) leave it.
void ForgetStoredPagesUnder(const QString& dataDir, const QString& folder);

// Empties the index of every row (projectIIDs empty) or of the rows of the
// given Projects, in one transaction; a missing or damaged file counts as
// empty. False with the reason in *error when the file cannot be written.
bool ForgetIndexedPages(const QString& dataDir, const QStringList& projectIIDs, QString* error);

}  // namespace quarrow

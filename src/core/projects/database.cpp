/*
 * Reads and writes the Project database, a text object stream whose top-level objects are folders,
 * with objects of unknown types kept in their place. Loading picks the stored file, digests its
 * bytes and parses them leniently. When problems were found it keeps a copy of the file aside.
 * Saving renders the tree to text and writes it through a temporary file and a backup.
 */
#include "projects/database.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "projects/folder.h"
#include "projects/object_stream.h"
#include "projects/project.h"
#include "projects/stream_backup.h"

#include <QCryptographicHash>

#include <cstdio>
#include <unistd.h>

namespace quarrow {

int ProjectTree::NodeCount() const {
    int n = 0;
    // Each top-level folder counts itself plus all of its descendants.
    for (const auto& folder : Folders) n += 1 + folder->NodeCount();
    return n;
}

std::string StoredFileDigest(const std::string& bytes) {
    const QByteArray digest = QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                                       QCryptographicHash::Blake2b_256);
    // Blake2b-256 gives 32 bytes, written as 64 hex characters.
    return digest.toHex().toStdString();
}

std::string DatabaseFileIn(const std::string& dir) {
    // The main file wins over the temporary one; when neither exists, the empty string tells that
    // there is no database.
    for (const char* name : {kDatabaseFile, kDatabaseTempFile}) {
        const std::string file = JoinPath(dir, name);
        if (PathExists(file)) return file;
    }
    return {};
}

void ReadDatabaseText(ProjectTree& tree, std::string text, std::vector<std::string>& problems,
                      const std::string& olderProjectsFolder) {
    try {
        TTextStream stream(std::move(text));
        // One bad number must not cost every Project after it.
        stream.SetLenientIntegers(true);
        // Objects a later version wrote are kept, not taken for damage.
        stream.SetKeepUnknownObjects(true);
        if (stream.HasKey("ObjectsCount")) stream.ReadInteger("ObjectsCount");  // informative only

        TDContainer* current = nullptr;
        while (!stream.AtEnd()) {
            std::unique_ptr<TClass> obj = stream.ReadObject();
            if (!obj) {
                // An object that was not read is kept here, if the stream kept it, placed after
                // the folders read so far.
                KeepSkippedObject(stream, tree.Kept, tree.Folders.size());
                continue;
            }
            if (auto* folder = dynamic_cast<TDContainer*>(obj.get())) {
                obj.release();
                tree.Folders.emplace_back(folder);
                current = folder;
            } else if (dynamic_cast<TDClass*>(obj.get())) {
                // Older files kept Projects outside folders.
                if (!current) {
                    // The fallback folder is made only once; any later top-level Project joins
                    // whichever folder was read last.
                    auto fallback = std::make_unique<TDContainer>();
                    fallback->Caption = olderProjectsFolder;
                    fallback->Levl = 0;
                    current = fallback.get();
                    tree.Folders.push_back(std::move(fallback));
                }
                current->AddChild(std::unique_ptr<TDVClass>(static_cast<TDClass*>(obj.release())));
            }
            // Download items and bare objects have no place in the tree.
        }
        problems.insert(problems.end(), stream.Problems().begin(), stream.Problems().end());
    } catch (const std::exception& e) {
        // An exception ends the read, but what was read before it stays in the tree; its message
        // becomes one problem.
        problems.push_back(e.what());
    }
}

std::string DatabaseText(const ProjectTree& tree) {
    TTextStream stream;
    stream.WriteInteger("ObjectsCount", tree.NodeCount());
    size_t kept = 0;
    for (size_t i = 0; i < tree.Folders.size(); ++i) {
        // Kept objects whose Before is at most i are written ahead of folder i; one read after two
        // folders has Before 2, and the final call after the loop writes it.
        WriteKeptObjects(stream, tree.Kept, i, kept);
        stream.WriteObject(*tree.Folders[i]);
    }
    WriteKeptObjects(stream, tree.Kept, tree.Folders.size(), kept);
    return stream.Text();
}

StoredFileRead LoadDatabase(ProjectTree& tree, const std::string& dir, std::vector<std::string>* problems,
                            const std::string& olderProjectsFolder) {
    StoredFileRead read;
    read.File = DatabaseFileIn(dir);
    if (read.File.empty()) return read;

    std::string bytes;
    if (const int err = ReadWholeFile(read.File, bytes); err != 0) {
        read.Problems.push_back("the file cannot be read: " + ErrorText(err));
    } else {
        // The digest is taken before the bytes are moved into the parser.
        read.Digest = StoredFileDigest(bytes);
        ReadDatabaseText(tree, std::move(bytes), read.Problems, olderProjectsFolder);
        // Any recorded problem makes the read damaged, and a copy of the file is kept aside.
        if (read.Damaged()) read.DamagedCopy = KeepDamagedCopy(read.File);
    }
    if (problems) problems->insert(problems->end(), read.Problems.begin(), read.Problems.end());
    return read;
}

bool WriteDatabaseText(const std::string& text, const std::string& dir) {
    const std::string dat = JoinPath(dir, kDatabaseFile);
    const std::string tmp = JoinPath(dir, kDatabaseTempFile);
    const std::string bak = JoinPath(dir, kDatabaseBackupFile);

    // A save cut short by an older program may have left the only complete
    // database in the temporary file; put it in place before reusing that name.
    if (!FileExists(dat) && FileExists(tmp)) std::rename(tmp.c_str(), dat.c_str());

    if (!WriteWholeFile(tmp, text, 0600)) {
        ::unlink(tmp.c_str());
        return false;
    }

    // The previous database becomes the backup; "Kelvane.dat" is then
    // replaced in one step, so it never goes missing.
    if (FileExists(dat)) ReplaceWithCopy(dat, bak);
    // On one file system, rename replaces the target in one step, so a reader sees either the old
    // file or the new one.
    if (std::rename(tmp.c_str(), dat.c_str()) != 0) return false;
    SyncDirectory(dir);
    return true;
}

bool SaveDatabase(const ProjectTree& tree, const std::string& dir) {
    // An empty tree writes nothing and reports success, so it never replaces a stored database.
    if (tree.Empty()) return true;
    return WriteDatabaseText(DatabaseText(tree), dir);
}

}  // namespace quarrow

/*
 * Saves the database and the template file while other processes may write the same files.
 * SharedFileState keeps the digest of what this process last read or wrote, and the block left by
 * a damaged read. DatabaseFile and TemplateFile each keep a base snapshot of their content. A save
 * compares the content with that base and reads the file on disk again. When the digest still
 * matches, the save writes over the file; otherwise it parses the file, merges this process's
 * changes since the base into it with MergeTreeChanges, and writes the result. Templates go
 * through the merge as one folder of Projects.
 */
#include "projects/shared_files.h"

#include "platform/paths.h"
#include "platform/files.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "projects/stream_backup.h"
#include "projects/templates.h"
#include "projects/tree_merge.h"

namespace quarrow {

// ---- SharedFileState ----------------------------------------------------------

void SharedFileState::NoteRead(const StoredFileRead& read) {
    m_loadedFile = read.File;
    m_damagedCopy = read.DamagedCopy;
    // After a damaged read, every save that has changes is refused until AcceptDamage.
    m_blocked = read.Damaged();
    m_digest = read.Digest;
    m_digestKnown = true;
}

void SharedFileState::NoteWritten(const std::string& text, bool onlyOurs) {
    // When the written text includes another process's entries, the digest is not trusted, so the
    // next save reads the file and merges again instead of writing over it.
    m_digest = StoredFileDigest(text);
    m_digestKnown = onlyOurs;
}

bool SharedFileState::ReadCurrent(const std::string& file, std::string& bytes, std::vector<FileProblem>& problems) {
    bytes.clear();
    // An empty name means there is no file: bytes stay empty and the save goes on.
    if (file.empty()) return true;
    if (const int err = ReadWholeFile(file, bytes); err != 0) {
        problems.push_back({file, "the file cannot be read (" + ErrorText(err) + "), so nothing was saved into it"});
        return false;
    }
    return true;
}

void SharedFileState::RefuseDamaged(const std::string& file, const std::string& bytes,
                                    const std::vector<std::string>& found, std::vector<FileProblem>& problems) {
    std::string copy;
    const std::string digest = StoredFileDigest(bytes);
    // A copy is made only when the bytes differ from what this process last read or wrote, and
    // once for each content; m_copied keeps the digests, so repeated saves against the same broken
    // file make one copy.
    if (digest != m_digest && m_copied.insert(digest).second) copy = KeepDamagedCopy(file);
    for (const std::string& problem : found) problems.push_back({file, problem});
    problems.push_back({file, "the file cannot be read in full, so nothing was saved into it" +
                                  (copy.empty() ? std::string() : "; a copy of it was kept as " + copy)});
}

void SharedFileState::RefuseBlocked(std::vector<FileProblem>& problems) const {
    problems.push_back({m_loadedFile, "not saved: the file could not be read in full when it was loaded" +
                                          (m_damagedCopy.empty() ? std::string() : " (a copy is kept as " + m_damagedCopy + ")") +
                                          ", and it is left as it is until what could be read is accepted"});
}

// ---- DatabaseFile -------------------------------------------------------------

DatabaseFile::DatabaseFile(std::string dir) { m_dir = std::move(dir); }

StoredFileRead DatabaseFile::Load(ProjectTree& tree, const std::string& olderProjectsFolder) {
    m_olderProjectsFolder = olderProjectsFolder;
    StoredFileRead read = LoadDatabase(tree, m_dir, nullptr, olderProjectsFolder);
    NoteRead(read);
    // Later saves compare with this base to find what this process changed.
    m_base = TakeSnapshot(tree);
    return read;
}

bool DatabaseFile::Save(ProjectTree& tree, std::vector<FileProblem>& problems) {
    TreeSnapshot now = TakeSnapshot(tree);
    // This check comes before the blocked check, so a tree with no changes saves without a problem
    // even after a damaged read.
    if (now.Text == m_base.Text) return true;  // nothing of ours to write
    if (Blocked()) {
        RefuseBlocked(problems);
        return false;
    }
    const std::string file = DatabaseFileIn(m_dir);
    std::string bytes;
    if (!ReadCurrent(file, bytes, problems)) return false;

    std::string text;
    bool onlyOurs = true;
    // Unchanged means the file's digest matches this process's last read or write, so no other
    // process has written it since.
    if (file.empty() || Unchanged(bytes)) {
        // Nobody wrote it since (or it is gone): it gets our tree as it is.
        if (tree.Empty()) return true;
        text = now.Text;
    } else {
        ProjectTree result;
        std::vector<std::string> found;
        ReadDatabaseText(result, bytes, found, m_olderProjectsFolder);
        // Any problem found in the file on disk refuses the save rather than merging into a
        // partial tree.
        if (!found.empty()) {
            RefuseDamaged(file, bytes, found, problems);
            return false;
        }
        // The changes from m_base to now are applied onto result. When the merge reports true,
        // tree is snapshotted again so that the new base matches it.
        if (MergeTreeChanges(m_base, tree, now, result)) now = TakeSnapshot(tree);
        if (result.Empty()) return true;
        text = DatabaseText(result);
        // The digest is trusted only when the merged text is exactly this process's tree.
        onlyOurs = text == now.Text;
    }
    if (!WriteDatabaseText(text, m_dir)) {
        // m_base is kept on failure, so the same changes are tried again by the next save.
        problems.push_back({JoinPath(m_dir, kDatabaseFile), "the database could not be written; the changes were not saved"});
        return false;
    }
    NoteWritten(text, onlyOurs);
    m_base = std::move(now);
    return true;
}

// ---- TemplateFile -------------------------------------------------------------

namespace {

// Templates as one folder of Projects, for the tree snapshot and merge.
ProjectTree copyAsTree(const std::vector<std::unique_ptr<TDClass>>& templates) {
    ProjectTree tree;
    tree.Folders.push_back(std::make_unique<TDContainer>());
    // Each template is copied through its keys, so the merge works on copies and never on
    // Templates.
    for (const auto& t : templates)
        if (auto copy = ProjectFromKeys(ProjectKeys(*t))) tree.Folders.front()->AddChild(std::move(copy));
    return tree;
}

ProjectTree moveAsTree(std::vector<std::unique_ptr<TDClass>> templates) {
    ProjectTree tree;
    tree.Folders.push_back(std::make_unique<TDContainer>());
    for (auto& t : templates) tree.Folders.front()->AddChild(std::move(t));
    return tree;
}

std::vector<std::unique_ptr<TDClass>> takeTemplates(ProjectTree& tree) {
    std::vector<std::unique_ptr<TDClass>> out;
    for (auto& folder : tree.Folders)
        for (auto& child : folder->Children)
            if (dynamic_cast<TDClass*>(child.get())) out.emplace_back(static_cast<TDClass*>(child.release()));
    return out;
}

// 0 when there is no default template.
int defaultIID() { return DefaultTemplate ? DefaultTemplate->IID : 0; }

}  // namespace

TemplateFile::TemplateFile(std::string dir) { m_dir = std::move(dir); }

StoredFileRead TemplateFile::Load(RegKey& settingsKey) {
    StoredFileRead read;
    // A false return from LoadTemplates is taken as migration.
    m_migrated = !LoadTemplates(m_dir, nullptr, &read);
    if (m_migrated) MigrateTemplates(settingsKey);
    for (auto& t : Templates)
        if (t->IID == 0) t->IID = AllocateIID();
    NoteRead(read);
    if (m_migrated) {
        // The file does not exist yet: the migrated templates are ours to write.
        m_baseText.clear();
        m_base = TakeSnapshot(ProjectTree());
        // With a base default of 0, a default template with a nonzero identifier counts as this
        // process's choice in the next save.
        m_baseDefault = 0;
    } else {
        RememberBase();
    }
    return read;
}

void TemplateFile::RememberBase() {
    m_baseText = TemplateText(Templates, DTemplateIndex);
    m_base = TakeSnapshot(copyAsTree(Templates));
    m_baseDefault = defaultIID();
}

bool TemplateFile::Save(std::vector<FileProblem>& problems) {
    const std::string nowText = TemplateText(Templates, DTemplateIndex);
    // As in DatabaseFile::Save, an unchanged text returns before the blocked check.
    if (nowText == m_baseText) return true;
    if (Blocked()) {
        RefuseBlocked(problems);
        return false;
    }
    const std::string file = TemplateFileIn(m_dir);
    std::string bytes;
    if (!ReadCurrent(file, bytes, problems)) return false;

    std::string text = nowText;
    if (!file.empty() && !Unchanged(bytes)) {
        TemplateList theirs;
        std::vector<std::string> found;
        ReadTemplateText(theirs, bytes, found);
        if (!found.empty()) {
            RefuseDamaged(file, bytes, found, problems);
            return false;
        }
        const int count = static_cast<int>(theirs.Items.size());
        // An index outside the file's list falls back to the first template: DefaultIndex 5 with
        // three templates gives 0.
        const int theirIndex = theirs.DefaultIndex >= 0 && theirs.DefaultIndex < count ? theirs.DefaultIndex : 0;
        const int theirDefault = count > 0 ? theirs.Items[static_cast<size_t>(theirIndex)]->IID : 0;
        ProjectTree result = moveAsTree(std::move(theirs.Items));
        ProjectTree ours = copyAsTree(Templates);
        const TreeSnapshot oursNow = TakeSnapshot(ours);
        // The return value is ignored because ours is only a copy.
        MergeTreeChanges(m_base, ours, oursNow, result);
        // With a base default of 7, a current default of 7 and the file's default of 9, the file's
        // 9 is kept. Had this process switched to 4, 4 would win.
        const int wanted = defaultIID() != m_baseDefault ? defaultIID() : theirDefault;
        std::vector<std::unique_ptr<TDClass>> merged = takeTemplates(result);
        int index = 0;
        for (size_t i = 0; i < merged.size(); ++i)
            if (merged[i]->IID == wanted) index = static_cast<int>(i);
        text = TemplateText(merged, index);
    }
    if (!WriteTemplateText(text, m_dir)) {
        problems.push_back({JoinPath(m_dir, kTemplateFile), "the template file could not be written; the templates were not saved"});
        return false;
    }
    NoteWritten(text, text == nowText);
    // The new base comes from Templates as they stand in this process.
    RememberBase();
    return true;
}

}  // namespace quarrow

/*
 * Holds the settings as an in-memory tree of keys under three roots, loaded from the file at
 * construction and written back by Save. RegKey handles keep only a root and a normalised path and
 * look their node up again on every call, so they never hold node pointers. Changes made through
 * keys, key creation, deletion and import go through record, which marks the store dirty and,
 * outside a load, appends a Change. Save takes the file lock, re-imports the current file into a
 * scratch store, replays those changes onto it, adopts the merged tree and writes the export. load
 * sets m_loading so that importing the file adds no changes, and it blocks saving when the file
 * cannot be read or cannot be copied aside.
 */
#include "platform/registry.h"

#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/reg_file_format.h"
#include "platform/registry_storage.h"

#include <cerrno>
#include <functional>

namespace quarrow {

// A key: its name in the case it was created with, subkeys and values looked
// up by their names folded to lower case.
struct Registry::Node {
    std::string name;
    // Keyed by the folded name, so "Foo" and "FOO" are one entry. std::map order makes name
    // listings and the export come out sorted by folded name.
    std::map<std::string, std::unique_ptr<Node>> subkeys;
    std::map<std::string, std::pair<std::string, RegValue>> values;  // folded name -> (name, value)
};

namespace {

// Only ASCII A-Z are folded. Every other byte, including those in UTF-8 sequences, compares as it
// is, so "É" and "é" stay different names.
std::string foldName(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Joins the first count parts with "\". A count of 0 gives the empty string, which is the root
// itself; DeleteKey passes size()-1 to name the parent.
std::string joinParts(const std::vector<std::string>& parts, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) out += '\\';
        out += parts[i];
    }
    return out;
}

// Collapses leading, trailing and repeated separators: "\A\\B\" becomes "A\B". Recorded changes
// and RegKey paths therefore use one spelling per key.
std::string normalisePath(const std::string& path) {
    const std::vector<std::string> parts = SplitKeyPath(path);
    return joinParts(parts, parts.size());
}

// Names the file cannot hold on one line.
bool storableName(const std::string& name) { return name.find_first_of(std::string("\r\n\0", 3)) == std::string::npos; }

// rawTypeTag is compared too, so an Unknown value with the same bytes but another tag still counts
// as a change.
bool sameValue(const RegValue& a, const RegValue& b) {
    return a.type == b.type && a.text == b.text && a.number == b.number && a.bytes == b.bytes &&
           a.rawTypeTag == b.rawTypeTag;
}

// Relies on the RegRoot enumerators being 0, 1 and 2 in declaration order to index m_roots.
size_t rootIndex(RegRoot root) { return static_cast<size_t>(root); }

[[noreturn]] void failedToSet(const std::string& name) {
    throw ERegistryException("Failed to set data for '" + name + "'");
}

[[noreturn]] void invalidType(const std::string& name) {
    throw ERegistryException("Invalid data type for '" + name + "'");
}

}  // namespace

std::vector<std::string> SplitKeyPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The loop runs with start == size() once more, so the last part is taken even without a
    // trailing separator. Example: for "A\\B", "A" is taken, the empty part between the two
    // separators is skipped, and then "B" is taken.
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// ---- RegKey ----

RegKey::RegKey(Registry& reg, RegRoot root, std::string path)
    : m_reg(&reg), m_root(root), m_path(normalisePath(path)) {}

// An empty relative path gives this key's own path, so OpenKey("") reopens the same key.
std::string RegKey::subPath(const std::string& relPath) const {
    const std::string rel = normalisePath(relPath);
    if (m_path.empty()) return rel;
    return rel.empty() ? m_path : m_path + '\\' + rel;
}

const RegValue* RegKey::findValue(const std::string& name) const {
    // The lookup starts at the root on every call, so a key deleted after it was opened reads as
    // having no values.
    const Registry::Node* node = m_reg->find(m_root, m_path);
    if (!node) return nullptr;
    const auto it = node->values.find(foldName(name));
    return it == node->values.end() ? nullptr : &it->second.second;
}

void RegKey::setValue(const std::string& name, RegValue value) {
    // A read-only key, a name that cannot be stored and a missing key all leave node null and
    // raise the same error.
    Registry::Node* node = (m_readOnly || !storableName(name)) ? nullptr : m_reg->find(m_root, m_path);
    if (!node) failedToSet(name);
    const std::string folded = foldName(name);
    const auto it = node->values.find(folded);
    if (it == node->values.end()) {
        node->values.emplace(folded, std::make_pair(name, value));
    } else {
        // An unchanged value returns without recording. The store stays clean, and no change is
        // recorded that would overwrite, at the next merge, a value another process saved.
        if (sameValue(it->second.second, value)) return;
        it->second.second = value;  // the stored name keeps its case
    }
    // The change carries the name as written this time. On replay, a slot that already exists
    // keeps the case it was first stored with.
    m_reg->record({Registry::Change::Kind::SetValue, m_root, m_path, name, std::move(value)});
}

bool RegKey::ValueExists(const std::string& name) const { return findValue(name) != nullptr; }

RegDataType RegKey::GetDataType(const std::string& name) const {
    const RegValue* v = findValue(name);
    return v ? v->type : RegDataType::Unknown;
}

std::vector<std::string> RegKey::GetValueNames() const {
    std::vector<std::string> names;
    if (const Registry::Node* node = m_reg->find(m_root, m_path))
        for (const auto& entry : node->values) names.push_back(entry.second.first);
    return names;
}

std::string RegKey::ReadString(const std::string& name) const {
    const RegValue* v = findValue(name);
    if (!v) return {};
    // A missing value has already returned empty, so only a value that is present with another
    // type raises.
    if (v->type != RegDataType::String) invalidType(name);
    return v->text;
}

int32_t RegKey::ReadInteger(const std::string& name) const {
    const RegValue* v = findValue(name);
    if (!v) return 0;
    if (v->type != RegDataType::Integer) invalidType(name);
    return v->number;
}

bool RegKey::ReadBool(const std::string& name) const { return ReadInteger(name) != 0; }

std::vector<uint8_t> RegKey::ReadBinaryData(const std::string& name) const {
    const RegValue* v = findValue(name);
    if (!v) return {};
    // Raw data of types the store only keeps (hex(b) and the like) reads as binary too.
    if (v->type != RegDataType::Binary && v->type != RegDataType::Unknown) invalidType(name);
    return v->bytes;
}

void RegKey::WriteString(const std::string& name, const std::string& value) {
    RegValue v;
    v.type = RegDataType::String;
    v.text = value;
    setValue(name, std::move(v));
}

void RegKey::WriteInteger(const std::string& name, int32_t value) {
    RegValue v;
    v.type = RegDataType::Integer;
    v.number = value;
    setValue(name, std::move(v));
}

void RegKey::WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void RegKey::WriteBinaryData(const std::string& name, const std::vector<uint8_t>& value) {
    RegValue v;
    v.type = RegDataType::Binary;
    v.bytes = value;
    setValue(name, std::move(v));
}

bool RegKey::DeleteValue(const std::string& name) {
    if (m_readOnly) return false;
    Registry::Node* node = m_reg->find(m_root, m_path);
    // A missing key or missing value returns false and records nothing.
    if (!node || node->values.erase(foldName(name)) == 0) return false;
    m_reg->record({Registry::Change::Kind::DeleteValue, m_root, m_path, name, {}});
    return true;
}

bool RegKey::HasSubKeys() const {
    const Registry::Node* node = m_reg->find(m_root, m_path);
    return node && !node->subkeys.empty();
}

std::vector<std::string> RegKey::GetKeyNames() const {
    std::vector<std::string> names;
    if (const Registry::Node* node = m_reg->find(m_root, m_path))
        for (const auto& entry : node->subkeys) names.push_back(entry.second->name);
    return names;
}

bool RegKey::KeyExists(const std::string& relPath) const { return m_reg->KeyExists(m_root, subPath(relPath)); }

std::optional<RegKey> RegKey::OpenKey(const std::string& relPath, bool canCreate) const {
    // Keys opened from a read-only key are read-only too, and canCreate is ignored for them.
    if (m_readOnly) return m_reg->OpenKeyReadOnly(m_root, subPath(relPath));
    return m_reg->OpenKey(m_root, subPath(relPath), canCreate);
}

bool RegKey::DeleteKey(const std::string& relPath) {
    return !m_readOnly && m_reg->DeleteKey(m_root, subPath(relPath));
}

// ---- Registry ----

Registry::Registry(std::string filePath) : m_filePath(std::move(filePath)) {
    // All roots exist before the load, so find and create never meet a null root.
    for (auto& root : m_roots) root = std::make_unique<Node>();
    load();
}

Registry::~Registry() {
    // A store with no changes never takes the lock or rewrites the file on destruction.
    if (!m_dirty) return;
    try {
        Save();
    } catch (...) {
        // A destructor has no one to tell; the settings stay as they were on disk.
    }
}

Registry::Node* Registry::find(RegRoot root, const std::string& path) const {
    // An empty path returns the root node itself.
    Node* node = m_roots[rootIndex(root)].get();
    for (const std::string& part : SplitKeyPath(path)) {
        const auto it = node->subkeys.find(foldName(part));
        if (it == node->subkeys.end()) return nullptr;
        node = it->second.get();
    }
    return node;
}

Registry::Node* Registry::create(RegRoot root, const std::string& path) {
    Node* node = m_roots[rootIndex(root)].get();
    bool created = false;
    for (const std::string& part : SplitKeyPath(path)) {
        // operator[] inserts a null pointer for a missing name, which is filled here. An existing
        // key keeps its case. Example: creating "A\b" when "a" exists adds only "b" and records
        // one CreateKey "A\b".
        std::unique_ptr<Node>& child = node->subkeys[foldName(part)];
        if (!child) {
            child = std::make_unique<Node>();
            child->name = part;
            created = true;
        }
        node = child.get();
    }
    // Nothing is recorded when every level already existed, so reopening a key with canCreate
    // leaves the store clean.
    if (created) record({Change::Kind::CreateKey, root, normalisePath(path), {}, {}});
    return node;
}

bool Registry::KeyExists(RegRoot root, const std::string& path) const { return find(root, path) != nullptr; }

std::optional<RegKey> Registry::OpenKey(RegRoot root, const std::string& path, bool canCreate) {
    if (!find(root, path)) {
        if (!canCreate) return std::nullopt;
        // Every part is checked before create, so a refused path leaves no partly created chain.
        for (const std::string& part : SplitKeyPath(path))
            if (!storableName(part)) return std::nullopt;
        create(root, path);
    }
    return RegKey(*this, root, path);
}

std::optional<RegKey> Registry::OpenKeyReadOnly(RegRoot root, const std::string& path) const {
    if (!find(root, path)) return std::nullopt;
    // The key refuses every change itself, so handing out the store is safe.
    RegKey key(const_cast<Registry&>(*this), root, path);
    // Set after construction through friendship; every write and delete path checks this flag.
    key.m_readOnly = true;
    return key;
}

bool Registry::DeleteKey(RegRoot root, const std::string& path) {
    const std::vector<std::string> parts = SplitKeyPath(path);
    if (parts.empty()) return false;  // a root key stays
    // Looks up the parent from all parts but the last. A missing parent or child returns false and
    // records nothing.
    Node* parent = find(root, joinParts(parts, parts.size() - 1));
    if (!parent || parent->subkeys.erase(foldName(parts.back())) == 0) return false;
    record({Change::Kind::DeleteKey, root, joinParts(parts, parts.size()), {}, {}});
    return true;
}

void Registry::ImportText(const std::string& text) {
    RegFileParse parsed = ParseRegFile(text);
    // Records apply in file order, so a later line overrides an earlier one and deletion lines
    // remove what came before them.
    for (RegFileRecord& rec : parsed.records) {
        switch (rec.kind) {
        case RegFileRecord::Kind::Key:
            create(rec.root, rec.keyPath);
            break;
        case RegFileRecord::Kind::DeleteKey:
            DeleteKey(rec.root, rec.keyPath);
            break;
        case RegFileRecord::Kind::Value: {
            Node* node = create(rec.root, rec.keyPath);
            auto& slot = node->values[foldName(rec.valueName)];
            // A new slot has an empty name and takes this record's case; an existing slot keeps
            // its first case.
            if (slot.first.empty()) slot.first = rec.valueName;
            slot.second = rec.value;
            record({Change::Kind::SetValue, rec.root, normalisePath(rec.keyPath), rec.valueName, std::move(rec.value)});
            break;
        }
        case RegFileRecord::Kind::DeleteValue:
            if (Node* node = find(rec.root, rec.keyPath); node && node->values.erase(foldName(rec.valueName)))
                record({Change::Kind::DeleteValue, rec.root, normalisePath(rec.keyPath), rec.valueName, {}});
            break;
        }
    }
    // The store is marked dirty whenever the text held any record, even a deletion of something
    // absent. load resets this afterwards.
    if (!parsed.records.empty()) touch();
    // Replaces the previous errors rather than adding to them.
    m_loadErrors = std::move(parsed.errors);
}

std::string Registry::ExportText() const {
    std::vector<RegFileKey> keys;
    // Every key that has values or no subkeys gets a block (the others are
    // implied by their subkeys); a root only when it has values of its own.
    const std::function<void(const Node&, RegRoot, const std::string&, bool)> collect =
        [&](const Node& node, RegRoot root, const std::string& path, bool isRoot) {
            // Example: key "A" with no values and only subkey "B" gets no block of its own; "A\B"
            // does. A root gets a block only when it has values.
            if (!node.values.empty() || (!isRoot && node.subkeys.empty())) {
                RegFileKey key;
                key.root = root;
                key.keyPath = path;
                for (const auto& entry : node.values) key.values.push_back(entry.second);
                keys.push_back(std::move(key));
            }
            for (const auto& entry : node.subkeys)
                collect(*entry.second, root, path.empty() ? entry.second->name : path + '\\' + entry.second->name,
                        false);
        };
    // Roots are written in a fixed order and keys in folded-name order, so the same tree always
    // gives the same text.
    for (RegRoot root : {RegRoot::CurrentUser, RegRoot::LocalMachine, RegRoot::ClassesRoot})
        collect(*m_roots[rootIndex(root)], root, std::string(), true);
    return FormatRegFile(keys);
}

void Registry::record(Change change) {
    touch();
    // During a load or an import into a scratch store, only the dirty flag is set.
    if (!m_loading) m_changes.push_back(std::move(change));
}

void Registry::replay(const Change& change) {
    switch (change.kind) {
    // Replay mirrors ImportText. SetValue re-creates a key another process deleted meanwhile;
    // deleting something already gone is a no-op.
    case Change::Kind::CreateKey: create(change.root, change.path); break;
    case Change::Kind::DeleteKey: DeleteKey(change.root, change.path); break;
    case Change::Kind::SetValue: {
        auto& slot = create(change.root, change.path)->values[foldName(change.name)];
        if (slot.first.empty()) slot.first = change.name;
        slot.second = change.value;
        break;
    }
    case Change::Kind::DeleteValue:
        if (Node* node = find(change.root, change.path)) node->values.erase(foldName(change.name));
        break;
    }
}

// Reads the file as it is now and replays this store's changes onto it. A
// file that is missing, unreadable or damaged now is not merged with: this
// store's own content is written as it is.
bool Registry::mergeWithFile() {
    std::string data;
    // A missing or unreadable file returns false and leaves this store's tree as it is.
    if (ReadWholeFile(m_filePath, data) != 0) return false;
    // The scratch store has an empty path, so its constructor loads nothing and its destructor's
    // Save returns at once.
    Registry current("");
    current.m_loading = true;
    current.ImportText(data);
    if (!current.m_loadErrors.empty()) return false;
    current.m_loading = false;
    for (const Change& change : m_changes) current.replay(change);
    // Adopts the merged tree; the scratch store is left with null roots and is destroyed on
    // return.
    for (size_t i = 0; i < std::size(m_roots); ++i) m_roots[i] = std::move(current.m_roots[i]);
    return true;
}

bool Registry::Save() {
    if (m_filePath.empty() || m_saveBlocked) return false;
    if (!MakeParentDirs(m_filePath)) return false;
    // The lock is taken before the file is read again and held through the write, so another
    // process cannot save in between.
    const FileLock lock = FileLock::Exclusive(m_filePath + ".lock");
    if (!lock.Held()) return false;
    // The result is not checked: when the merge fails, this store's own tree is written.
    mergeWithFile();
    if (!WriteFileAtomically(m_filePath, ExportText(), 0600)) return false;
    SyncDirectory(ParentDir(m_filePath));
    // Changes and the dirty flag are cleared only after a successful write; after a failure they
    // are kept for the next Save.
    m_changes.clear();
    m_dirty = false;
    return true;
}

void Registry::load() {
    if (m_filePath.empty()) return;
    std::string data;
    const int err = ReadWholeFile(m_filePath, data);
    // A missing file or missing folder means an empty store, not an error.
    if (err == ENOENT || err == ENOTDIR) return;  // no settings yet
    if (err != 0) {
        m_loadErrors.push_back("the file cannot be read: " + ErrorText(err));
        m_saveBlocked = true;
        return;
    }
    m_loading = true;
    ImportText(data);
    m_loading = false;
    // The import marked the store dirty, but content read from the file is not a change.
    m_dirty = false;
    if (m_loadErrors.empty()) return;
    // The partly parsed content stays in the store. Saving is blocked only when no copy of the
    // damaged file could be kept.
    m_damagedCopy = KeepNumberedCopy(m_filePath + ".damaged", data);
    if (m_damagedCopy.empty()) m_saveBlocked = true;
}

std::string Registry::DefaultFilePath() { return JoinPath(ConfigDir(), "registry.reg"); }

}  // namespace quarrow

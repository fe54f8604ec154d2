#pragma once
// The settings store: a small registry of keys and typed values kept in one
// text file in the .reg export syntax ("registry.reg"). Key paths use "\" as
// separator; key and value names compare without regard to letter case but
// keep the case they were created with. The empty value name is the key's
// default value ("@" in the file).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarrow {

// Raised by a typed read of a value stored with another type, and by writes
// that the store refuses. The text is the message the user sees.
class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class RegRoot { CurrentUser, LocalMachine, ClassesRoot };

enum class RegDataType { Unknown, String, Integer, Binary };

struct RegValue {
    RegDataType type = RegDataType::Unknown;
    std::string text;            // String
    int32_t number = 0;          // Integer (a 32-bit registry number)
    std::vector<uint8_t> bytes;  // Binary, and the raw data of types we only keep
    std::string rawTypeTag;      // for Unknown: the original "hex(N)" tag, written back unchanged
};

class Registry;

// An open key, like an open registry handle. Cheap to copy; it names the key
// by path, so it stays valid while the key exists.
class RegKey {
public:
    RegKey(Registry& reg, RegRoot root, std::string path);

    RegRoot root() const { return m_root; }
    const std::string& path() const { return m_path; }

    bool ValueExists(const std::string& name) const;
    RegDataType GetDataType(const std::string& name) const;  // Unknown when missing
    std::vector<std::string> GetValueNames() const;

    // Typed reads. A missing value reads as empty / 0 / false; a value of
    // another type raises "Invalid data type for '<name>'". ReadBinaryData
    // also returns the raw data of the types the store only keeps (Unknown).
    std::string ReadString(const std::string& name) const;
    int32_t ReadInteger(const std::string& name) const;
    bool ReadBool(const std::string& name) const;  // a 32-bit number, non-zero is true
    std::vector<uint8_t> ReadBinaryData(const std::string& name) const;

    // Writes replace a value of any type; a name keeps the case it was first
    // written with. A write to a read-only key, to a key deleted meanwhile, or
    // under a name holding CR, LF or NUL raises "Failed to set data for '<name>'".
    void WriteString(const std::string& name, const std::string& value);
    void WriteInteger(const std::string& name, int32_t value);
    void WriteBool(const std::string& name, bool value);
    void WriteBinaryData(const std::string& name, const std::vector<uint8_t>& value);
    bool DeleteValue(const std::string& name);

    bool HasSubKeys() const;
    std::vector<std::string> GetKeyNames() const;  // immediate subkeys, in stored case
    bool KeyExists(const std::string& relPath) const;
    // A missing key gives nullopt unless canCreate, which creates the whole
    // chain (not for names holding CR, LF or NUL, nor below a read-only key).
    std::optional<RegKey> OpenKey(const std::string& relPath, bool canCreate) const;
    bool DeleteKey(const std::string& relPath);  // with every subkey and value

    // A key opened through Registry::OpenKeyReadOnly (or from such a key):
    // writes raise "Failed to set data for '<name>'", deletes and creates fail.
    bool readOnly() const { return m_readOnly; }

private:
    friend class Registry;
    const RegValue* findValue(const std::string& name) const;
    void setValue(const std::string& name, RegValue value);
    std::string subPath(const std::string& relPath) const;

    Registry* m_reg;
    RegRoot m_root;
    std::string m_path;
    bool m_readOnly = false;
};

class Registry {
public:
    // Reads the file when it exists. A file that cannot be parsed in full is
    // copied aside (its name + ".damaged", see DamagedCopy()), so the next
    // save never silently replaces the user's settings; LoadErrors() says
    // what was wrong, for the front end to show.
    explicit Registry(std::string filePath);
    ~Registry();  // saves pending changes
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    const std::string& filePath() const { return m_filePath; }

    bool KeyExists(RegRoot root, const std::string& path) const;
    std::optional<RegKey> OpenKey(RegRoot root, const std::string& path, bool canCreate);
    std::optional<RegKey> OpenKeyReadOnly(RegRoot root, const std::string& path) const;
    bool DeleteKey(RegRoot root, const std::string& path);

    // Writes the store atomically (temporary file, fsync, rename) with mode
    // 0600, creating the folder when missing. Several processes share the
    // file: under a lock ("<file>.lock") the file is read again and only the
    // changes this store made since its load or last save are applied to
    // it, so a value another process saved meanwhile is kept unless this
    // one changed it too; the store then holds the merged result. Returns false and leaves
    // the old file in place on failure; also false, always, when the file
    // existed but could not be read or its damaged copy could not be kept.
    bool Save();
    // True when changes were made since the last load or save; the
    // destructor saves them (ignoring errors).
    bool Dirty() const { return m_dirty; }

    // What the last load found wrong (empty when the file was sound): one
    // "line N: ..." message per problem.
    const std::vector<std::string>& LoadErrors() const { return m_loadErrors; }
    // The copy kept of a damaged file; empty when the file was sound or no
    // copy could be made.
    const std::string& DamagedCopy() const { return m_damagedCopy; }
    // True when saves are refused: the file could not be read, or it was
    // damaged and no copy of it could be kept.
    bool SaveRefused() const { return m_saveBlocked; }
    // Parses .reg text into the store (merging, deletion lines applied) and
    // sets LoadErrors(); used by the load and by tests.
    void ImportText(const std::string& text);
    std::string ExportText() const;

    // Text of the file-based store used by the whole program:
    // $QUARROW_HOME/registry.reg when set, else the XDG config location + "/Quarrow/registry.reg".
    static std::string DefaultFilePath();

private:
    friend class RegKey;
    struct Node;
    Node* find(RegRoot root, const std::string& path) const;
    Node* create(RegRoot root, const std::string& path);
    void touch() { m_dirty = true; }
    void load();
    // The changes since the load or the last save, replayed onto the file's
    // current content when saving.
    struct Change {
        enum class Kind { CreateKey, DeleteKey, SetValue, DeleteValue } kind;
        RegRoot root;
        std::string path;
        std::string name;
        RegValue value;
    };
    void record(Change change);
    void replay(const Change& change);
    bool mergeWithFile();

    std::string m_filePath;
    std::unique_ptr<Node> m_roots[3];
    std::vector<std::string> m_loadErrors;
    std::string m_damagedCopy;
    bool m_dirty = false;
    bool m_loading = false;
    std::vector<Change> m_changes;
    bool m_saveBlocked = false;  // the file could not be read or copied aside: never replace it
};

// Splits a key path at "\" and drops empty parts ("\SOFTWARE\X" and "SOFTWARE\X" are the same key).
std::vector<std::string> SplitKeyPath(const std::string& path);

}  // namespace quarrow

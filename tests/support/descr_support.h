#pragma once
// Helpers for the description-file tests: a private store folder, expected
// record bytes built field by field, and the checked-in fixtures.
#include "store/descr_record.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <string>

namespace quarrow::test {

// Four little-endian bytes.
inline QByteArray le32(int64_t v) {
    QByteArray out;
    for (int i = 0; i < 4; ++i) out.append(char((uint64_t(v) >> (8 * i)) & 0xFF));
    return out;
}

// A length byte, the text, and zeros up to capacity.
inline QByteArray shortField(const std::string& text, int capacity) {
    QByteArray out(1, char(text.size()));
    out += QByteArray::fromStdString(text);
    return out + QByteArray(capacity - int(text.size()), '\0');
}

// The record a writer stores for e, built from the layout table (not from
// the codec under test). Texts must already fit their fields.
inline QByteArray record(const TDescr3Rec& e) {
    return le32(88 + int64_t(e.Name.size() + e.Extra.size())) + le32(int64_t(e.Name.size())) +
           le32(int64_t(e.Extra.size())) + QByteArray::fromStdString(e.Name) + QByteArray::fromStdString(e.Extra) +
           le32(e.RunDay) + shortField(e.LastModified, 30) + shortField(e.ContentType, 39) + char(e.Unchanged);
}

// One 202-byte record of the older file.
inline QByteArray oldRecord(const std::string& name, const std::string& date, char page) {
    QByteArray out(1, char(name.size()));
    out += QByteArray::fromStdString(name) + QByteArray(100 - int(name.size()), '\0');
    out += char(date.size()) + QByteArray::fromStdString(date) + QByteArray(99 - int(date.size()), '\0');
    return out + page;
}

inline std::string fixturePath(const std::string& relative) {
    return std::string(QUARROW_FIXTURES) + "/descr/" + relative;
}

// A private store folder, removed with the object.
class Folder {
public:
    Folder() : m_dir(std::make_unique<QTemporaryDir>()) {}

    // A folder holding a copy of a fixture under the name target.
    static Folder withFixture(const std::string& fixture, const std::string& target) {
        Folder f;
        writeAll(f.file(target), readAll(fixturePath(fixture)));
        return f;
    }

    std::string path() const { return m_dir->path().toStdString(); }
    std::string file(const std::string& name) const { return path() + "/" + name; }
    std::string descr() const { return file(kDescrFileName); }
    QByteArray bytes() const { return readAll(descr()); }
    bool write(const QByteArray& data) const { return writeAll(descr(), data); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

}  // namespace quarrow::test

#pragma once
// The Map tab's image list and its image for each file. A file's type is
// the content type its description file records, else the type its name
// suggests; its picture is the desktop icon theme's icon for that type,
// looked up once per type. Types the theme has no icon for get the picture
// of their kind (page, text, image, sound, archive and so on, images 12-27).
#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QString>

#include <string>
#include <vector>

namespace quarrow::gui {

// The kind of a file (images 12-27) from its extension and content type:
// a content type naming a page, an image or plain text stands for its usual
// extension; the extension is then looked up as a substring of each kind's
// list in turn, the first holding it giving the image; 27 for the rest.
int SiteMapKindImage(const QString& fileName, const QString& contentType);

class TSiteMapIcons {
public:
    TSiteMapIcons();

    // The OnGetIndex handler of the site map: Path is the file's folder
    // (ending in "/"), Mime the known content type or empty (filled from
    // the description file when that is small enough to read).
    void GetIndex(const QString& path, const QString& fileName, int& index, QString& mime);
    // The picture of an image index.
    QIcon Icon(int image) const;

    static constexpr int kFirstTypeImage = 100;  // images of types the theme has icons for

private:
    QString StoredType(const QString& path, const QString& fileName);

    QMimeDatabase m_mimes;
    QHash<QString, int> m_typeImages;  // MIME type name -> image index
    std::vector<QIcon> m_typeIcons;    // images from kFirstTypeImage on
    QHash<int, QIcon> m_fixed;         // 1-4, 12-27
    // The folder whose description file was last looked at, and whether it
    // is small enough to read.
    QString m_descrFolder;
    bool m_descrReadable = false;
};

}  // namespace quarrow::gui

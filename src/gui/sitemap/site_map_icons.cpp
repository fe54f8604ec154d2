/*
 * Gives each site map file an image index and each index its picture. GetIndex takes the file's
 * content type from the caller or, through StoredType, from the folder's Descr.DV3, and resolves
 * it to a QMimeType. Per type name it caches either 0, meaning the kind picture from
 * SiteMapKindImage, or an index from kFirstTypeImage into m_typeIcons. Icon maps an index back to
 * a themed type icon or to the fixed pictures built at construction.
 */
#include "gui/sitemap/site_map_icons.h"

#include "gui/shell/icons.h"
#include "gui/sitemap/dir_tree_model.h"
#include "store/descr_file.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace quarrow::gui {

namespace {

// Description files this large are not read for icons: the name is enough.
constexpr qint64 kMaxDescrForIcons = 20000;

// One kind of file: its image index and the comma-separated extensions that select it.
struct Kind {
    int image;
    const char* extensions;
    const char* themeIcon;  // the picture of the kind
};

// Order counts: SiteMapKindImage takes the first kind whose list holds the extension.
constexpr Kind kKinds[] = {
    {12, "htm,html,shtml,rhtml,asp,stm", "text-html"},
    {13, "txt,text", "text-x-generic"},
    {14, "gif,bmp,jpeg,jpg,xbm,tga,pcx,png,fif,rle", "image-x-generic"},
    {15, "tif,rtf", "x-office-document"},
    {16, "au,wav,aif,aifc,aiff,snd,mp3", "audio-x-generic"},
    {17, "mid", "audio-x-generic"},
    {18, "avi,mov,mpeg,mpg", "video-x-generic"},
    {19, "qt", "video-x-generic"},
    {20, "zip,lha,arc,lei,lay,arj,rar,z,gz,lzh", "package-x-generic"},
    {21, "exe,com,class", "application-x-executable"},
    {22, "doc", "x-office-document"},
    {23, "hlp", "help-browser"},
    {24, "ttf", "font-x-generic"},
    {25, "fon", "font-x-generic"},
    {26, "ra,ram", "audio-x-generic"},
};
// The image for files no kind claims.
constexpr int kOtherImage = 27;

// Platforms without a desktop theme plug-in (offscreen, a bare X server)
// look for themes only in the program's resources: the system's icon
// folders are added, as a desktop session would have them.
void FindSystemIconThemes() {
    QStringList paths = QIcon::themeSearchPaths();
    bool added = false;
    for (const QString& dir :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "icons", QStandardPaths::LocateDirectory)) {
        if (paths.contains(dir)) continue;
        paths << dir;
        added = true;
    }
    // The search paths are set again only when a folder was added.
    if (added) QIcon::setThemeSearchPaths(paths);
}

}  // namespace

int SiteMapKindImage(const QString& fileName, const QString& contentType) {
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Without a dot there is no extension; "a.TAR.GZ" gives "gz", which the archive list holds, so
    // image 20.
    QString ext = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    const QString type = contentType.toLower();
    // A content type overrides the name: "page.php" stored as "text/html" is taken as "htm", image
    // 12.
    if (type.contains(QLatin1String("text/html"))) ext = QStringLiteral("htm");
    if (type.contains(QLatin1String("image/"))) ext = QStringLiteral("gif");
    if (type.contains(QLatin1String("text/plain"))) ext = QStringLiteral("txt");
    if (ext.isEmpty()) return kOtherImage;
    for (const Kind& kind : kKinds)
        if (QLatin1String(kind.extensions).contains(ext)) return kind.image;
    return kOtherImage;
}

TSiteMapIcons::TSiteMapIcons() {
    FindSystemIconThemes();
    UseDesktopIcons();
    m_fixed.insert(kImageServer, ThemeIcon("network-server", QStyle::SP_DriveNetIcon));
    m_fixed.insert(kImageFolder, ThemeIcon("folder", QStyle::SP_DirIcon));
    m_fixed.insert(kImageFolder + 1, ThemeIcon("folder-open", QStyle::SP_DirOpenIcon));
    m_fixed.insert(kImageFile, ThemeIcon("text-x-generic", QStyle::SP_FileIcon));
    for (const Kind& kind : kKinds) m_fixed.insert(kind.image, ThemeIcon(kind.themeIcon, QStyle::SP_FileIcon));
    m_fixed.insert(kOtherImage, ThemeIcon("application-x-generic", QStyle::SP_FileIcon));
}

QString TSiteMapIcons::StoredType(const QString& path, const QString& fileName) {
    // The size check runs again only when the folder changes, so a run of files from one folder
    // shares it.
    if (path != m_descrFolder) {
        m_descrFolder = path;
        const QFileInfo descr(path + QStringLiteral("Descr.DV3"));
        m_descrReadable = descr.isFile() && descr.size() < kMaxDescrForIcons;
    }
    if (!m_descrReadable) return {};
    TDescr3Rec entry;
    std::string folder = path.toStdString();
    // The trailing "/" is dropped before ReadDescr, but a lone "/" is kept.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // A failed read gives an empty type, and GetIndex falls back to the name.
    if (!ReadDescr(folder, fileName.toStdString(), entry)) return {};
    return QString::fromStdString(entry.ContentType).toLower();
}

void TSiteMapIcons::GetIndex(const QString& path, const QString& fileName, int& index, QString& mime) {
    // mime is filled here so the caller gets the type read from the description file.
    if (mime.isEmpty()) mime = StoredType(path, fileName);
    // The stored type can carry parameters ("text/html; charset=...").
    const QString stored = mime.section(QLatin1Char(';'), 0, 0).trimmed();
    // Without a stored type only the extension is consulted; the file's content is not read.
    const QMimeType type = stored.isEmpty() ? m_mimes.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension)
                                            : m_mimes.mimeTypeForName(stored);
    const QString name = type.isValid() ? type.name() : QString();
    const auto known = m_typeImages.constFind(name);
    if (known != m_typeImages.constEnd()) {
        // A cached 0 sends the file to its kind picture, worked out per file: types that do not
        // resolve all share the empty name while their files' names differ.
        index = known.value() ? known.value() : SiteMapKindImage(fileName, mime);
        return;
    }
    // First file of this type: does the theme have a picture for it?
    QIcon icon;
    // The default type is left to the kind pictures.
    if (type.isValid() && !type.isDefault()) {
        if (QIcon::hasThemeIcon(type.iconName()))
            icon = QIcon::fromTheme(type.iconName());
        else if (QIcon::hasThemeIcon(type.genericIconName()))
            icon = QIcon::fromTheme(type.genericIconName());
    }
    if (icon.isNull()) {
        m_typeImages.insert(name, 0);  // 0: the kind's picture
        index = SiteMapKindImage(fileName, mime);
        return;
    }
    m_typeIcons.push_back(icon);
    // Indices follow the order types are first met: the third themed type gets 102.
    index = kFirstTypeImage + static_cast<int>(m_typeIcons.size()) - 1;
    m_typeImages.insert(name, index);
}

QIcon TSiteMapIcons::Icon(int image) const {
    if (image >= kFirstTypeImage && image - kFirstTypeImage < static_cast<int>(m_typeIcons.size()))
        return m_typeIcons[static_cast<std::size_t>(image - kFirstTypeImage)];
    // Unknown indices fall back to the plain file picture.
    return m_fixed.value(image, m_fixed.value(kImageFile));
}

}  // namespace quarrow::gui

// One link of the page scanner: the item it makes and what the rewritten
// copy holds in its place.
#include "engine/scan/page_scan.h"

#include "engine/urls/run_limits.h"
#include "engine/urls/type_extension.h"
#include "engine/urls/url_mapping.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <array>

namespace quarrow {

namespace {

// Schemes the scanner leaves alone: no item, copied as they are.
constexpr std::array<std::string_view, 8> kLeftAlone = {"mailto:", "file:", "news:", "ftp:/",
                                                       "telnet:", "gopher:", "data:", "javascript:"};

bool leftAloneScheme(std::string_view lower) {
    return std::any_of(kLeftAlone.begin(), kLeftAlone.end(), [lower](std::string_view s) { return lower.starts_with(s); });
}

// A link that begins with a scheme of its own ("tel:", "about:", "sms:"):
// letters, digits, "+", "-" or "." up to a ":" that comes before any "/",
// "?" or "#". A browser does not read it against the page.
bool otherScheme(std::string_view lower) {
    if (lower.empty() || !(lower[0] >= 'a' && lower[0] <= 'z')) return false;
    for (const char c : lower) {
        if (c == ':') return true;
        const bool schemeChar = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!schemeChar) return false;
    }
    return false;
}

// True when a relative path, read from a folder `inside` folders below its
// server's folder, climbs above the server's folder somewhere after its
// start ("a/../../../x"). A browser stops such a climb at the server's root.
bool climbsAboveServer(std::string_view path, int inside) {
    path = path.substr(0, path.find_first_of("?#"));
    int level = 0;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (segment == "..") {
            if (--level < -inside) return true;
        } else if (!segment.empty() && segment != ".") {
            ++level;
        }
        start = end + 1;
    }
    return false;
}

// The file name of an address: after its last "/" or "\" before any query
// or fragment ("page.html" of "http://h/dir/page.html?x").
std::string_view fileNameOf(std::string_view address) {
    const std::string_view path = address.substr(0, address.find_first_of("?#"));
    const std::size_t last = path.find_last_of("/\\");
    return last == std::string_view::npos ? std::string_view() : path.substr(last + 1);
}

// A link found in script text may start with a host name: two dots or more
// (not counting a ".." pair) before its first "/".
bool startsWithHostName(std::string_view link) {
    const std::size_t slash = link.find('/');
    if (slash == std::string_view::npos) return false;
    int dots = 0;
    for (std::size_t i = 0; i < slash; ++i) {
        if (link[i] != '.') continue;
        const bool pair = (i > 0 && link[i - 1] == '.') || (i + 1 < slash && link[i + 1] == '.');
        if (!pair) ++dots;
    }
    return dots >= 2;
}

// The address named by a link that climbs out of the root into another
// server's folder: "http://" (or "ftp://" for an "ftp@" folder) and the
// folder, its "+" turned back into ":".
std::string addressOfServerFolder(std::string_view rest) {
    std::string part(rest);
    std::string scheme = "http://";
    if (StartsWithNoCase(part, "ftp@")) {
        part.erase(0, 4);
        scheme = "ftp://";
    }
    const std::size_t sep = std::min(part.find_first_of("/\\"), part.size());
    std::replace(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(sep), '+', ':');
    return scheme + part;
}

}  // namespace

// Every link of style sheet text, whatever tag holds the text, is a
// resource of the page: an image, a font or an imported sheet.
TTagKind TPageScan::EntryKind() const {
    if (m_inStyle) return TTagKind::Resource;
    return m_entry < 0 ? TTagKind::Script : TagEntry(m_entry).Kind;
}

bool TPageScan::EntryConsumesLevel() const {
    return m_inStyle || m_entry < 0 || TagEntry(m_entry).ConsumesLevel || (m_entry == tiLink && m_linkToDocument);
}

void TPageScan::HandleLink(std::size_t start, std::size_t end, bool fromScript) {
    // Blanks after a link are not part of it, as in a browser; they stay in
    // the copy.
    while (end > start && IsBlank(end - 1)) --end;
    const std::string_view original(m_copy.data() + start, end - start);
    const std::string_view lower(m_lower.data() + start, end - start);
    m_override.clear();
    m_accepted = false;
    const TTagKind kind = EntryKind();
    const bool follow =
        FollowLinkAtLevel(m_settings.Lev, EntryConsumesLevel(), kind == TTagKind::Page || kind == TTagKind::Option);
    const bool parameter = kind == TTagKind::Value;
    const bool viaCodeBase = parameter && !m_codeBase.empty();

    TLinkToTranslate link;
    link.Original = original;
    link.Text = original;
    link.Climb = viaCodeBase ? m_codeBaseDepth : m_settings.Depth;
    link.FolderName = m_folderLink;
    std::string address;   // the address the link resolves to
    std::string rebuilt;   // a climb above the root taken back for a host
    std::string resolved;  // what is written for a link that is rewritten to be read as a browser reads it

    if (lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("ftp://")) {
        link.Form = TLinkForm::Absolute;
        address = std::string(original);
        if (follow) MakeItem(address, start, end, fromScript);
    } else if (lower.starts_with("//")) {
        // A link to another host with the page's own scheme.
        link.Form = TLinkForm::Absolute;
        address = m_context.SchemeText + std::string(original.substr(2));
        link.Text = address;
        if (follow) MakeItem(address, start, end, fromScript);
    } else if (lower.starts_with("/") || lower.starts_with("\\") || lower.starts_with("http:/")) {
        link.Form = TLinkForm::RootRelative;
        link.Text = original.substr(lower.starts_with("http:") ? 5 : 0);
        address = m_context.SchemeText + m_context.HostText + std::string(link.Text);
        if (follow) MakeItem(address, start, end, fromScript);
    } else {
        std::size_t skip = lower.starts_with("http:") ? 5 : 0;
        // Climbs above the root: the surplus "../" are dropped; a climb to
        // the root itself names another server's folder in a page stored
        // with translated links.
        int climbs = 0;
        while (lower.substr(skip + 3 * static_cast<std::size_t>(climbs)).starts_with("../")) ++climbs;
        const int inside = std::max(m_settings.Depth - 1, 0);
        if (climbs > inside) {
            const std::string_view rest = original.substr(skip + 3 * static_cast<std::size_t>(climbs));
            if (!m_settings.PrimarySource && climbs == m_settings.Depth && ServerPartRecoverable(rest))
                rebuilt = addressOfServerFolder(rest);
            skip += 3 * static_cast<std::size_t>(climbs - inside);
        }
        m_override = rebuilt;
        link.Text = original.substr(skip);
        const std::string_view text = lower.substr(skip);

        if (text.starts_with("#")) {
            link.Form = TLinkForm::Anchor;
        } else if (leftAloneScheme(text) || otherScheme(text)) {
            link.Form = TLinkForm::LeftAlone;
        } else if ((parameter || kind == TTagKind::Option) && text.find('.') == std::string_view::npos) {
            link.Form = TLinkForm::NotALink;
        } else {
            link.Form = TLinkForm::Relative;
            const bool againstPage = !(!m_base.empty() && !parameter) && !viaCodeBase;
            if (againstPage && text.starts_with("?")) {
                // Only a query: the page's own file with that query.
                resolved = std::string(fileNameOf(m_settings.URL)) + std::string(link.Text);
                link.Text = resolved;
            }
            if (!m_base.empty() && !parameter) address = m_base + std::string(link.Text);
            else if (viaCodeBase) address = m_codeBase + std::string(link.Text);
            else address = m_context.SchemeText + m_context.BaseDir + std::string(link.Text);
            if (!parameter) link.Base = m_base;
            if (againstPage && rebuilt.empty() && climbsAboveServer(link.Text, std::max(m_settings.Depth - 1, 0))) {
                // A climb past the server's root in the middle of the path
                // stops there, as in a browser: written as the path from the
                // server's root.
                const TNormalizedUrl norm = NormalizeUrl(address);
                const std::size_t pathStart = norm.URL.find('/', norm.URL.find("://") + 3);
                if (norm.Kind != TUrlKind::None && norm.Kind != TUrlKind::File && pathStart != std::string::npos) {
                    resolved = norm.URL.substr(pathStart);
                    link.Text = resolved;
                    link.Form = TLinkForm::RootRelative;
                }
            }
            if (follow) {
                MakeItem(address, start, end, fromScript);
                if (fromScript && startsWithHostName(link.Text))
                    MakeItem("http://" + std::string(link.Text), start, end, fromScript);
            }
            if (!rebuilt.empty()) {
                // Written like the absolute address it stands for.
                link.Form = TLinkForm::Absolute;
                address = rebuilt;
                link.Text = address;
                link.Base = {};
            }
        }
        m_override.clear();
    }

    if (!m_settings.Write) return;
    link.Address = address;
    link.Accepted = m_accepted;
    std::string folderText;
    if ((link.Form == TLinkForm::Relative || link.Form == TLinkForm::RootRelative || link.Form == TLinkForm::Absolute) &&
        m_hooks.RedirectsToFolder(address)) {
        // "dir" and "dir#part" become "dir/" and "dir/#part": the folder's
        // default document is written after the separator.
        folderText = std::string(link.Text);
        const std::size_t cut = std::min(folderText.find_first_of("?#"), folderText.size());
        if (folderText.find('?') == std::string::npos && (cut == 0 || folderText[cut - 1] != '/')) {
            folderText.insert(cut, "/");
            link.Text = folderText;
        }
    }
    std::string suffix;
    if (m_settings.AdjustExtension && folderText.empty() && !link.FolderName &&
        (link.Form == TLinkForm::Relative || link.Form == TLinkForm::RootRelative || link.Form == TLinkForm::Absolute)) {
        suffix = StoredNameSuffix(address);
        link.Suffix = suffix;
    }
    CopyTo(start);
    m_changed = TranslateLink(link, m_translation, m_exists, m_out) || m_changed;
    m_written = std::max(m_written, end);
}

// The extension the local name of address has on disk, or will have, in a
// Project that adjusts extensions: none when the file is stored under its
// own name (an older copy keeps its names); the one a stored file got; for a
// file not stored yet, the one the type its address or its tag promise
// gives. A file that gets another is stored after this page, and the run
// then rewrites this page's links again (the engine's fix-ups).
std::string TPageScan::StoredNameSuffix(const std::string& address) {
    const std::string local = LocalFileOfAddress(address, m_settings.Root);
    if (local.empty() || !m_exists) return {};
    const std::string expected = NameWithTypeExtension(local, ExpectedTypeOfAddress(address, EntryKind() == TTagKind::Page));
    const std::string expectedSuffix = expected.substr(local.size());
    if (!expectedSuffix.empty() && m_exists(expected)) return expectedSuffix;
    if (m_exists(local)) return {};
    for (const std::string_view extension : TypeExtensions()) {
        const std::string suffix = "." + std::string(extension);
        if (suffix != expectedSuffix && m_exists(local + suffix)) return suffix;
    }
    return expectedSuffix;
}

// The pure part of making a found item: the address (a climb above the root
// taken back for a host replaces it), the applet rules, IsImage and Lev. The
// hooks make the item and answer whether it was accepted.
bool TPageScan::MakeItem(std::string url, std::size_t start, std::size_t end, bool fromScript) {
    if (!m_override.empty()) {
        url = std::move(m_override);
        m_override.clear();
    }
    const TTagKind kind = EntryKind();
    TFoundLink link = MakeFoundLink(std::move(url), kind, EntryConsumesLevel(), fromScript, m_settings.Lev);
    if (kind == TTagKind::Applet) {
        link.URL = AppletClassAddress(std::move(link.URL), m_code, m_codeBase, m_codeBaseDepth);
        link.JavaClass = true;
    }
    link.Entry = m_entry;
    link.Offset = start;
    link.Length = end - start;
    link.Accepted = m_hooks.Found(link);
    m_accepted = m_accepted || link.Accepted;
    m_links.push_back(std::move(link));
    return m_links.back().Accepted;
}

// A base address is cut to its folder: at its first "?", after its last "/"
// or "\", without a ":80" port. A relative one is resolved against the page
// first, and a bare host gets its "/".
void TPageScan::ResolveBase(std::string& value) const {
    if (value.starts_with("//")) value = m_context.SchemeText + value.substr(2);
    else if (value.starts_with("/") || value.starts_with("\\")) value = m_context.SchemeText + m_context.HostText + value;
    else if (!HasSchemePrefix(value)) value = m_context.SchemeText + m_context.BaseDir + value;
    const std::size_t hostStart = value.find("://") + 3;
    if (value.find_first_of("/\\", hostStart) == std::string::npos) value += '/';

    value.resize(std::min(value.find('?'), value.size()));
    const std::size_t last = value.find_last_of("/\\");
    if (last != std::string::npos) value.resize(last + 1);
    const std::size_t port = value.find(":80/");
    if (port != std::string::npos) value.erase(port, 3);
}

}  // namespace quarrow

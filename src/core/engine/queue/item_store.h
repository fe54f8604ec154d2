#pragma once
// Putting a downloaded item into the local store: its folders, the server's
// copy of a page (".primary"), its description entry and the file itself;
// and the forwarding page left under the old name of a redirected address.
#include "engine/urls/get_rec.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quarrow {

inline constexpr const char* kPrimarySuffix = ".primary";

// Creates a new temporary file htt*.tmp in the temporary folder, open with a
// shared lock, so that another running copy of the program, clearing its
// leftovers, leaves it alone. Null when it cannot be made.
std::shared_ptr<FileLock> OpenTempFile(std::string& name);

// A page type is parsed for links and kept with a ".primary" copy: the
// content type contains "text/html" or "x-javascript", or is empty.
bool IsPageType(std::string_view contentType);

// A style sheet: its content type holds "text/css", or its name ends with
// ".css" (any case) and its content type is not HTML.
bool IsStyleSheet(std::string_view contentType, std::string_view name);

// Read for links and kept with a ".primary" copy: a page type or a style
// sheet.
bool IsParsedType(const TGetRec& item);

// True when the stored item goes to the link extractor, which writes FName:
// pages, style sheets, Java classes (with the Project's EnableJava on) and
// files whose FName ends with ".swf".
bool GoesToParser(const TGetRec& item);

// For a Project that adjusts extensions (type_extension.h), before the
// transfer: an item whose file is stored under its own name keeps that name
// (KeepStoredName), as does one stored by an earlier run under its name with
// a type's extension, which the item then takes. Returns whether a file is
// stored under the item's name.
bool TakeStoredName(TGetRec& item);

// Once the reply's type is known (ContentType): appends the type's extension
// to FName and RFile when the name does not end in it, unless the item keeps
// its stored name. Returns true when the name differs from the one its
// address promised: pages written before lead elsewhere.
bool GiveTypeExtension(TGetRec& item);

// The name links lead to for the item's address in a Project that adjusts
// extensions: fullName with the extension of the type the address promises.
std::string PromisedName(const TGetRec& item, const std::string& fullName);

// Stores an item whose answer (in Temp, content type in ContentType) is to be
// kept: creates the folders of Path; for a parsed type copies Temp to FName +
// ".primary" and sets isPageToTranslate, otherwise removes a stale ".primary"
// copy; writes the description entry (RFile, the content type and the
// server's "last-modified:" value as received, Unchanged 0); and copies Temp
// to FName unless the item goes to the parser. Returns GoesToParser(item).
// Copy and delete failures are ignored (the later steps still run).
bool StoreDownloadedFile(TGetRec& item, const std::string& lastModifiedHeader, bool& isPageToTranslate);

// For an item that carries a RedirectFrom name, once its new file is stored,
// confirmed or found present: writes the forwarding page at RedirectFrom (and
// a "text/html" description entry for it), linking to the item's FName
// relative to the root of the item's Project folder, "../" RedirectDepth
// times. Then, when onItemDone is set, makes an item-done notification item
// (FName RedirectFrom, the same Project, NotifyOnly): raised through
// onItemDone at once and freed when waitingForParser is false, returned to
// the caller otherwise. Nothing happens (nullptr) when RedirectFrom is empty,
// lies outside the root, or names the item's own file (a redirect back to
// the same local name keeps the stored file); failures give nullptr.
std::unique_ptr<TGetRec> WriteRedirectStub(TGetRec& item, bool waitingForParser,
                                           const std::function<void(TGetRec&)>& onItemDone);

}  // namespace quarrow

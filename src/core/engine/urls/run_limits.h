#pragma once
// The rules a download run applies besides the URL filter: the level rule
// of found links, the existing-file rule, the count and total-size limits
// and the size filter of a reply. Pure functions over Project settings.
#include "projects/project.h"

#include <cstdint>
#include <string_view>

namespace quarrow {

class TGetRec;

// ---- Level rule ------------------------------------------------------------------

// Whether a link found in a page with pageLev levels left is followed: page
// and option links that consume a level are not followed from level 0;
// embedded resources, frames and link tags always are.
bool FollowLinkAtLevel(int pageLev, bool consumesLevel, bool pageOrOptionLink);

// The Lev of an item found in a page: one less when its tag consumes a
// level or it was found in script text, never below 0.
int FoundItemLevel(int pageLev, bool consumesLevel, bool fromScript);

// ---- Existing-file rule ----------------------------------------------------------

// The number of levels used to reach the item: the Project's Lev minus the
// item's Lev.
int ItemDepthInRun(const TDClass& project, const TGetRec& item);

// True when an item whose local file exists is not fetched again but treated
// as not modified: FMGroup 2, or FMGroup 3 with a depth above FM3Lev.
bool ExistingFileNotFetched(const TDClass& project, const TGetRec& item, bool localFileExists);

// True when an existing local file is fetched with a conditional request
// (FMGroup 0, or FMGroup 3 within FM3Lev levels); the stored description
// entry then decides whether a date is sent.
bool ExistingFileConditional(const TDClass& project, const TGetRec& item, bool localFileExists);

// ---- Count and size limits -------------------------------------------------------

// True when the Project has loaded as many files (LimBNumber, LimNumber) or
// kilobytes (LimBTSize, LimTSize) as it may: further items are dropped.
bool LimitReached(const TDClass& project);

enum class TSizeVerdict { Pass, TooSmall, TooLarge };

// The size filter of a category against a reply's ContentLength (0 or less:
// unknown, passes). No category, or SizeFilter off: passes.
TSizeVerdict SizeFilterVerdict(const TFTRec* group, int64_t contentLength);

// True when a reply of contentType must be aborted because its category is
// excluded and it is not an HTML page.
bool ExcludedContentAbort(const TFTRec* group, std::string_view contentType);

// The client's size limit in kilobytes for the item (0: none): LimSize when
// the Project's LimBSize is on, the category's MaxKB when its size filter
// has a maximum.
int ClientSizeLimitKB(const TDClass& project, const TGetRec& item);

}  // namespace quarrow

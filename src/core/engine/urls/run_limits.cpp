/*
 * Per-item decisions a run takes from the Project's settings: whether a found link is followed and
 * at what level, and how an already stored file is treated under the FMGroup mode. The rest decide
 * whether count, total size or a file-type category's size settings stop a transfer. Pure
 * functions of their arguments.
 */
#include "engine/urls/run_limits.h"

#include "engine/urls/get_rec.h"

namespace quarrow {

bool FollowLinkAtLevel(int pageLev, bool consumesLevel, bool pageOrOptionLink) {
    // A link is dropped only when the page has no levels left and the link both consumes a level
    // and is a page or option link.
    return pageLev > 0 || !consumesLevel || !pageOrOptionLink;
}

int FoundItemLevel(int pageLev, bool consumesLevel, bool fromScript) {
    if (pageLev <= 0) return 0;
    // With pageLev 3, level-consuming or script links get 2 and others 3.
    return consumesLevel || fromScript ? pageLev - 1 : pageLev;
}

// Levels already spent: Project Lev 5 and item Lev 3 give depth 2.
int ItemDepthInRun(const TDClass& project, const TGetRec& item) { return project.Lev - item.Lev; }

bool ExistingFileNotFetched(const TDClass& project, const TGetRec& item, bool localFileExists) {
    if (!localFileExists) return false;
    // For mode 3 this and ExistingFileConditional split at FM3Lev, so no file is both skipped and
    // fetched conditionally; other modes give neither.
    if (project.FMGroup == 2) return true;
    return project.FMGroup == 3 && ItemDepthInRun(project, item) > project.FM3Lev;
}

bool ExistingFileConditional(const TDClass& project, const TGetRec& item, bool localFileExists) {
    if (!localFileExists) return false;
    if (project.FMGroup == 0) return true;
    return project.FMGroup == 3 && ItemDepthInRun(project, item) <= project.FM3Lev;
}

bool LimitReached(const TDClass& project) {
    if (project.LimBNumber && project.DoneCount >= project.LimNumber) return true;
    // LimTSize is in KB: 100 stops a run once more than 102400 bytes are loaded.
    return project.LimBTSize && project.BytesLoaded > int64_t(project.LimTSize) * 1024;
}

TSizeVerdict SizeFilterVerdict(const TFTRec* group, int64_t contentLength) {
    // An unknown or zero length always passes.
    if (!group || !group->SizeFilter || contentLength <= 0) return TSizeVerdict::Pass;
    if (group->MinOn && contentLength < int64_t(group->MinKB) * 1024) return TSizeVerdict::TooSmall;
    if (group->MaxOn && contentLength > int64_t(group->MaxKB) * 1024) return TSizeVerdict::TooLarge;
    return TSizeVerdict::Pass;
}

bool ExcludedContentAbort(const TFTRec* group, std::string_view contentType) {
    // Substring test, so "text/html; charset=utf-8" still counts as HTML and is not aborted.
    return group && group->Exclude && contentType.find("text/html") == std::string_view::npos;
}

int ClientSizeLimitKB(const TDClass& project, const TGetRec& item) {
    int limit = project.LimBSize ? project.LimSize : 0;
    // The category's maximum replaces the Project's limit even when it is larger; the result is 0
    // when neither is set.
    if (item.FileGroup && item.FileGroup->SizeFilter && item.FileGroup->MaxOn) limit = item.FileGroup->MaxKB;
    return limit;
}

}  // namespace quarrow

/*
 * Prepares a download item for fetching and builds the log lines for refusals worth logging.
 * PrepareUrl runs three steps in order (normalize, filter, map to local names), and each can
 * refuse. Fields already changed by an earlier step stay changed after a later refusal.
 */
#include "engine/urls/get_rec.h"

#include "engine/urls/url_filter.h"
#include "config/settings.h"

namespace quarrow {

// RetriesLeft is copied once here, so a later change of the setting leaves existing items as they
// are.
TGetRec::TGetRec() : RetriesLeft(Params.ConnRetries) {}

bool TGetRec::PrepareUrl(TUrlRefusal* refusal) {
    // Writes the reason only when the caller asked for it, and returns false so each refusal is a
    // single return.
    auto refuse = [refusal](TUrlRefusal why) {
        if (refusal) *refusal = why;
        return false;
    };
    // Cleared before any check, so even a refused item loses its POST body.
    PostData.clear();
    TNormalizedUrl norm = NormalizeUrl(URL);
    if (norm.Kind == TUrlKind::None) return refuse(TUrlRefusal::Scheme);
    // The canonical URL is stored before the filter runs, so the filter sees it, and a Filtered
    // refusal leaves URL canonical.
    URL = std::move(norm.URL);
    // An address without user information keeps the login the item inherited.
    if (!norm.URLPsw.empty()) URLPsw = std::move(norm.URLPsw);

    if (Project && norm.Kind != TUrlKind::File && !UrlFilter(*Project, *this)) return refuse(TUrlRefusal::Filtered);

    TLocalName local = LocalNameOf(URL, norm.Kind, FolderDir(Project ? Project->FolderNode : nullptr));
    if (local.Refusal != TUrlRefusal::None) return refuse(local.Refusal);
    URL = std::move(local.URL);
    FName = std::move(local.FName);
    Depth = local.Depth;
    // FName and Depth are always replaced, but Path and RFile only when LocalNameOf produced at
    // least one of them.
    if (!local.RFile.empty() || !local.Path.empty()) {
        Path = std::move(local.Path);
        RFile = std::move(local.RFile);
    }
    // Success overwrites any reason the caller's variable held.
    if (refusal) *refusal = TUrlRefusal::None;
    return true;
}

std::string UnsafeNameMessage(const std::string& address) {
    return "Address refused, its local name would leave the download directory: " + address;
}

std::string RefusalMessage(TUrlRefusal refusal, const std::string& address) {
    if (refusal == TUrlRefusal::UnsafeName) return UnsafeNameMessage(address);
    if (refusal == TUrlRefusal::NameTooLong) return "Address refused, its local name would be too long: " + address;
    return {};
}

}  // namespace quarrow

#include "net/public_suffix.h"

#include <libpsl.h>

namespace quarrow {

namespace {

// Loaded once, shared by every thread (libpsl's look-ups only read it); it
// lives as long as the process.
const psl_ctx_t* suffixList() {
    static const psl_ctx_t* const list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return list;
}

}  // namespace

bool IsPublicSuffix(const std::string& domain) {
    if (domain.empty()) return true;
    const psl_ctx_t* list = suffixList();
    if (!list) return domain.find('.') == std::string::npos;
    return psl_is_public_suffix2(list, domain.c_str(), PSL_TYPE_ANY) != 0;
}

}  // namespace quarrow

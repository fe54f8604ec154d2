// Rendered documents as the browser engine hands them back, from pages whose
// scripts wrote anything at all, through the sanitizers: taking out scripts
// and handlers only ever removes text, but for the UTF-8 declaration put
// into the head and a blank kept between two attributes.
#include "engine/scan/rendered_page.h"
#include "support/fuzz_support.h"

#include <string>

using namespace quarrow;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string html(reinterpret_cast<const char*>(data), size);
    const std::string stored = ScriptFreeDocument(html);
    // A removed handler is at least three letters long and leaves at most
    // one blank; the declaration is 22 bytes.
    FUZZ_CHECK(stored.size() <= html.size() + 22);
    return 0;
}

// The links of a Java class file and of a Flash movie a server sends.
// Input: one option byte (which scanner, the page's level), then the file.
#include "engine/scan/flash_scanner.h"
#include "engine/scan/java_class_scanner.h"
#include "support/fuzz_support.h"

#include <algorithm>

using namespace quarrow;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TInput input(data, size);
    const uint8_t options = input.Byte();
    const std::string_view file = input.Rest();
    const TPageContext context = MakePageContext("http://www.example.com/applets/main.class");
    const int level = (options >> 1) % 4;
    if (options & 1) {
        const TJavaClassNames names = ReadJavaClassNames(file);
        FUZZ_CHECK(std::adjacent_find(names.Classes.begin(), names.Classes.end(), std::greater_equal<>()) ==
                   names.Classes.end());
        for (const TFoundLink& link : ParseJavaClass(file, context, level)) FUZZ_CHECK(!link.URL.empty());
    } else {
        for (const std::string& name : ReadFlashMovieNames(file)) {
            FUZZ_CHECK(name.size() > 4 && name.ends_with(".swf"));
            FUZZ_CHECK(name.find('\0') == std::string::npos);
        }
        for (const TFoundLink& link : ParseFlash(file, context, level)) FUZZ_CHECK(!link.URL.empty());
    }
    return 0;
}

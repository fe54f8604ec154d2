// The settings file in the .reg syntax, as the program reads it at start-up
// and writes it back at exit: whatever it held, what was read must come
// back from the written file unchanged and without errors. The text codec
// behind its Unicode values must give back any bytes it is given. Input:
// the settings file.
#include "platform/reg_file_format.h"
#include "platform/reg_text_codec.h"
#include "platform/registry.h"
#include "support/fuzz_support.h"

#include <string>

using namespace quarrow;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const RegFileParse parsed = ParseRegFile(text);
    for (const std::string& error : parsed.errors) FUZZ_CHECK(error.starts_with("line ") || error.starts_with("the "));

    // Registries without a file: nothing is read or saved.
    Registry loaded("");
    loaded.ImportText(text);
    const std::string saved = loaded.ExportText();
    Registry reloaded("");
    reloaded.ImportText(saved);
    FUZZ_CHECK(reloaded.LoadErrors().empty());
    FUZZ_CHECK(reloaded.ExportText() == saved);

    const std::vector<uint8_t> units = Utf8ToUtf16Le(text);
    FUZZ_CHECK(Utf16LeToUtf8(units.data(), units.size()) == text);
    return 0;
}

// libFuzzer target: a language file read into a string table, and its
// language name as the language page reads it.
#include <cstdlib>

#include "app/Language.h"
#include "names/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CFuzzFile file(data, size);
    const auto strings = ReadLanguageFile(file.Path());
    if (!strings) std::abort();  // an existing file always reads
    uint32_t expected = kFirstStringNumber;
    for (const auto& [number, text] : *strings)
        if (number != expected++ || text.find('"') != std::string::npos) std::abort();
    (void)ReadLanguageName(file.Path());
    return 0;
}

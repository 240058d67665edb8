#include "app/ErrorText.h"

#include "app/Language.h"
#include "app/StringIds.h"
#include "core/SystemError.h"
#include "platform/file/PathWalk.h"

std::string ErrorText(int code) {
    if (code == platform::kUntrustedLinkError) {
        const std::string text = GetString(IDS_UNTRUSTED_LINK);
        // Tools and tests that load no language still get a sentence.
        return text == kLanguageError ? "a symbolic link on the way could have been placed by another user" : text;
    }
    return FormatSystemError(static_cast<uint32_t>(code));
}

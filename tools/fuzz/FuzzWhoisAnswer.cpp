// libFuzzer target: whois answer bytes arriving in chunks (the first byte
// picks the chunk size), then the referral search and the display text, and
// the same bytes read as an RDAP answer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/RdapText.h"
#include "tools/WhoisAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const size_t chunk = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    CWhoisAnswer answer;
    for (size_t at = 0; at < bytes.size(); at += chunk) answer.Append(bytes.substr(at, chunk));
    (void)FindWhoisReferral(answer.Bytes(), "whois.example");
    (void)WhoisAnswerToDisplayText(answer.Bytes());
    (void)RenderRdapAnswer(bytes);
    (void)FindRdapRegistrarLink(bytes);
    return 0;
}

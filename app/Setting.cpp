/*
 * Supplies the per-kind Read, Write, Format and Parse functions that CTypedSetting calls for Load,
 * Save, ToText and FromText. Reads go through CXmlSettings. A read that finds nothing leaves the
 * setting's value as it was, which is how defaults survive a missing key.
 */
#include "app/Setting.h"

using namespace SettingsCodec;

namespace {

// Assigns a stored value; false (value unchanged) when nothing was stored.
template <typename T>
bool Take(const std::optional<T>& stored, T& value) {
    // Returns before assigning, so a missing stored value keeps the default or the value loaded
    // earlier.
    if (!stored) return false;
    value = *stored;
    return true;
}

// The element's text, or nothing when it is absent or has no text.
template <typename Parse>
auto ParseStoredText(const CXmlSettings& doc, const std::string& group, const std::string& key, Parse parse)
    -> std::optional<decltype(parse(std::string()))> {
    const auto text = doc.ReadValue(group, key);
    // An empty text stops here before parse is called, so parse never sees an empty string, and an
    // element with no text leaves the value as it was.
    if (!text || text->empty()) return std::nullopt;
    return parse(*text);
}

}  // namespace

bool IntKind::Read(const CXmlSettings& doc, const std::string& group, const std::string& key, int& value) {
    // An element without text counts as absent: the value stays.
    return Take(ParseStoredText(doc, group, key, ParseInt), value);
}
bool IntKind::Write(CXmlSettings& doc, const std::string& group, const std::string& key, int value) {
    return doc.WriteInt(group, key, value);
}
std::string IntKind::Format(int value) { return FormatInt(value); }
// The current value is ignored; the result is whatever ParseInt gives for the text.
int IntKind::Parse(const std::string& text, int) { return ParseInt(text); }

bool StringKind::Read(const CXmlSettings& doc, const std::string& group, const std::string& key,
                      std::string& value) {
    const auto text = doc.ReadValue(group, key);
    if (!text) return false;
    value = *text;
    // Unlike the other kinds, false here does not mean the value was kept: an empty stored text
    // has already replaced it.
    return !value.empty();
}
bool StringKind::Write(CXmlSettings& doc, const std::string& group, const std::string& key,
                       const std::string& value) {
    return doc.WriteString(group, key, value);
}

bool ColorKind::Read(const CXmlSettings& doc, const std::string& group, const std::string& key, ColorRef& value) {
    // ReadColor already gives an optional, so no text parsing happens here.
    return Take(doc.ReadColor(group, key), value);
}
bool ColorKind::Write(CXmlSettings& doc, const std::string& group, const std::string& key, ColorRef value) {
    return doc.WriteColor(group, key, value);
}
std::string ColorKind::Format(ColorRef value) { return FormatColor(value); }
ColorRef ColorKind::Parse(const std::string& text, ColorRef) { return ParseColor(text); }

bool RealKind::Read(const CXmlSettings& doc, const std::string& group, const std::string& key, double& value) {
    return Take(ParseStoredText(doc, group, key, ParseReal), value);
}
bool RealKind::Write(CXmlSettings& doc, const std::string& group, const std::string& key, double value) {
    return doc.WriteReal(group, key, value);
}
std::string RealKind::Format(double value) { return FormatReal(value); }
double RealKind::Parse(const std::string& text, double) { return ParseReal(text); }

bool UInt32Kind::Read(const CXmlSettings& doc, const std::string& group, const std::string& key,
                      uint32_t& value) {
    // Fewer than four stored bytes count as absent.
    return Take(doc.ReadUInt32(group, key), value);
}
bool UInt32Kind::Write(CXmlSettings& doc, const std::string& group, const std::string& key, uint32_t value) {
    return doc.WriteUInt32(group, key, value);
}
std::string UInt32Kind::Format(uint32_t value) { return FormatUInt32(value); }
uint32_t UInt32Kind::Parse(const std::string& text, uint32_t current) {
    // Text that ParseUInt32 cannot read yields the current value, so FromText("zz") on 42 calls
    // Set(42) and raises no changed mark.
    return ParseUInt32(text).value_or(current);
}

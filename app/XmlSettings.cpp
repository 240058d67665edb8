/*
 * Keeps the program's settings in one XML document held in memory and written to a file. Keys sit
 * two levels below the root, as root/group/key, with names passed through MakeElementName, and
 * each typed Read/Write pair converts through a SettingsCodec function to and from the element's
 * text. Each write saves the whole document at once unless a batch is open, in which case EndBatch
 * saves once. Open must come first: it sets the path Save writes to and decides whether saving is
 * allowed.
 */
#include "app/XmlSettings.h"
#include "platform/PathText.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/file/AtomicFile.h"
#include "app/FileNotices.h"
#include "app/ProgramFolders.h"
#include "app/SafeXmlFile.h"

using tinyxml2::XMLElement;

namespace {

const char kGeneral[] = "General";
const char kLogEnabled[] = "Log.Enabled";
const char kLogPath[] = "Log.Path";
const char kEnableTools[] = "Debug.EnableTools";
const uint32_t kAllToolsEnabled = 0xFFFF;

// Every separator splits, so "" gives one empty field, "a,,b" three, and "10,20," a trailing empty
// one.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        fields.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return fields;
        start = end + 1;
    }
}

// The leading decimal number of the text (white space and a sign allowed
// before it), clamped to the int range; nothing when the text has none.
std::optional<int> LeadingNumber(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    // strtoll leaves `end` at `begin` when no digits follow, as for "abc"; "12px" gives 12. A
    // value past the long long range comes back at its limit and is clamped like any other.
    const long long value = std::strtoll(begin, &end, 10);
    if (end == begin) return std::nullopt;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return int(value);
}

XMLElement* ChildNamed(XMLElement* parent, const std::string& text) {
    // Looks up by the same converted name WriteValue stores under; a null parent gives null, so
    // FindKey chains two look-ups without checks.
    return parent ? parent->FirstChildElement(MakeElementName(text).c_str()) : nullptr;
}

XMLElement* ChildNamedOrNew(tinyxml2::XMLNode& parent, const std::string& name) {
    XMLElement* child = parent.FirstChildElement(name.c_str());
    // `name` is used as given; the callers pass names already converted.
    if (!child) child = parent.InsertEndChild(parent.GetDocument()->NewElement(name.c_str()))->ToElement();
    return child;
}

std::string FolderOf(const std::string& path) {
    const std::string folder = FolderPart(path);
    // When FolderPart gives nothing, the data folder is used instead.
    return folder.empty() ? GetDataFolder() : folder;
}

}  // namespace

std::string MakeElementName(const std::string& text) {
    std::string raised = text;
    // Only a lower-case letter right after white space is raised, never the first one: "main
    // window" becomes "mainWindow" once the space is dropped.
    for (size_t i = 1; i < raised.size(); ++i) {
        if (std::isspace(static_cast<unsigned char>(raised[i - 1])) &&
            std::islower(static_cast<unsigned char>(raised[i])))
            raised[i] = char(std::toupper(static_cast<unsigned char>(raised[i])));
    }
    std::string name;
    // Only spaces and backslashes are removed; a tab stays in the name.
    for (char c : raised)
        if (c != ' ' && c != '\\') name += c;
    return name;
}

namespace SettingsCodec {

std::string FormatInt(int value) { return std::to_string(value); }

// Text with no leading number, "" included, reads as 0.
int ParseInt(const std::string& text) { return LeadingNumber(text).value_or(0); }

std::string FormatColor(ColorRef color) {
    return FormatInt(RedOf(color)) + "," + FormatInt(GreenOf(color)) + "," + FormatInt(BlueOf(color));
}

ColorRef ParseColor(const std::string& text) {
    const auto fields = Split(text, ',');
    auto field = [&](size_t i) { return i < fields.size() ? ColorRef(ParseInt(fields[i])) : 0u; };
    // Missing fields count as 0: "255,128" gives 0x80FF.
    return field(0) ^ (field(1) << 8) ^ (field(2) << 16);
}

std::string FormatReal(double value) {
    // Not printf: the user's locale may use a decimal comma.
    char buffer[400];
    // Fixed notation with six decimals, so 1.5 gives "1.500000"; the largest double has about 309
    // digits before the point, which the 400 bytes cover.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : "0.000000";
}

double ParseReal(const std::string& text) {
    // from_chars accepts neither leading white space nor a '+', so both are skipped first: "
    // +2.5" reads as 2.5.
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    if (start < text.size() && text[start] == '+') ++start;
    double value = 0.0;
    const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
    // from_chars ignores the locale, so only a decimal point is read; text it cannot parse gives
    // 0.0.
    return result.ec == std::errc() ? value : 0.0;
}

std::string FormatBytes(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char piece[4];
        // Two hex digits with a space between bytes and none at the end: {0x0a, 0xff} gives "0a
        // ff"; the longest piece and its terminator fill the four bytes.
        std::snprintf(piece, sizeof piece, i + 1 < bytes.size() ? "%02x " : "%02x", bytes[i]);
        text += piece;
    }
    return text;
}

std::vector<uint8_t> ParseBytes(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (const auto& piece : Split(text, ' '))
        if (!piece.empty()) bytes.push_back(uint8_t(std::strtoul(piece.c_str(), nullptr, 16)));
    return bytes;
}

std::string FormatUInt32(uint32_t value) {
    // Lowest byte first: 0x12345678 is stored as "78 56 34 12".
    return FormatBytes({uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
}

std::optional<uint32_t> ParseUInt32(const std::string& text) {
    const auto bytes = ParseBytes(text);
    // Bytes past the fourth are ignored.
    if (bytes.size() < 4) return std::nullopt;
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
           (uint32_t(bytes[3]) << 24);
}

std::string FormatPlacement(const CWindowPlacement& p) {
    std::string text = FormatColumns({p.left, p.top, p.right, p.bottom, p.showState, p.flags});
    text.pop_back();  // no comma after the last number
    return text;
}

std::optional<CWindowPlacement> ParsePlacement(const std::string& text) {
    const auto fields = Split(text, ',');
    // Extra fields are ignored, but each of the first six must begin with a number.
    if (fields.size() < 6) return std::nullopt;
    int numbers[6];
    for (size_t i = 0; i < 6; ++i) {
        const auto number = LeadingNumber(fields[i]);
        if (!number) return std::nullopt;
        numbers[i] = *number;
    }
    return CWindowPlacement{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]};
}

std::string FormatColumns(const std::vector<int>& values) {
    std::string text;
    // Each value is followed by a comma, so {10, 20} gives "10,20," and an empty list gives "".
    for (int value : values) text += FormatInt(value) + ",";
    return text;
}

void ApplyColumnWidths(const std::string& text, std::vector<int>& widths) {
    const auto fields = Split(text, ',');
    for (size_t i = 0; i < widths.size() && i < fields.size(); ++i) {
        const int width = ParseInt(fields[i]);
        // Zero, negative or unreadable widths keep the current value, as do columns without a
        // field.
        if (width > 0) widths[i] = width;
    }
}

std::optional<std::vector<int>> ParseColumnOrder(const std::string& text, int count) {
    if (text.empty() || count <= 0) return std::nullopt;
    const auto fields = Split(text, ',');
    std::vector<int> order(static_cast<size_t>(count));
    std::vector<bool> used(size_t(count), false);
    for (int i = 0; i < count; ++i) {
        const bool present = size_t(i) < fields.size() && !fields[size_t(i)].empty();
        // A missing or empty field keeps column i in place. With count 3, "2,0,1" gives {2, 0, 1},
        // but "2,0" fails: position 2 defaults to column 2, which is already taken.
        const int column = present ? ParseInt(fields[size_t(i)]) : i;
        // A stale or damaged order must not name a column twice or one
        // that does not exist: keep the default arrangement then.
        if (column < 0 || column >= count || used[size_t(column)]) return std::nullopt;
        used[size_t(column)] = true;
        order[size_t(i)] = column;
    }
    return order;
}

}  // namespace SettingsCodec

using namespace SettingsCodec;

CXmlSettings& CXmlSettings::GetInstance() {
    // Constructed on first call, so the document is reset before any use.
    static CXmlSettings instance;
    return instance;
}

CXmlSettings::CXmlSettings() { ResetDocument(); }

void CXmlSettings::ResetDocument() {
    m_document.Clear();
    m_document.InsertEndChild(m_document.NewDeclaration("xml version=\"1.0\" standalone=\"no\""));
    m_document.InsertEndChild(m_document.NewElement(kRootName));
}

bool CXmlSettings::Open(const std::string& path) {
    m_path = path;
    // A new file invalidates the cached tool mask and any deferred save.
    m_enabledTools.reset();
    m_savePending = false;
    if (m_readOnly) {
        // A report run only reads: a damaged file stays where it is.
        if (m_document.LoadFile(path.c_str()) == tinyxml2::XML_SUCCESS) return true;
        ResetDocument();
        return false;
    }
    RemoveStaleTemporaries(path);
    const XmlLoadResult result = LoadXmlFileSafely(m_document, path);
    // m_locked holds until the next Open and makes every Save refuse to write.
    m_locked = result == XmlLoadResult::kLocked;
    if (result == XmlLoadResult::kLoaded) return true;
    ResetDocument();
    // Any other failure writes the fresh document at once, so a valid file exists; false tells the
    // caller the defaults are in use.
    if (!m_locked) Save();
    return false;
}

bool CXmlSettings::Save() {
    // A file that could not be read and could not be moved aside is the
    // user's only copy of it: it is never written over.
    if (m_readOnly || m_locked) return false;
    tinyxml2::XMLPrinter printer;
    m_document.Print(&printer);
    // CStrSize counts the terminating null, which stays out of the file.
    const int error = WriteFileAtomically(m_path, std::string_view(printer.CStr(), size_t(printer.CStrSize() - 1)));
    if (error) ReportSaveFailed(m_path, error);
    return error == 0;
}

XMLElement* CXmlSettings::FindKey(const std::string& group, const std::string& key) const {
    // tinyxml2 gives only const elements from a const document; the cast lets this const method
    // return a changeable one.
    auto* root = const_cast<tinyxml2::XMLDocument&>(m_document).FirstChildElement(kRootName);
    return ChildNamed(ChildNamed(root, group), key);
}

std::optional<std::string> CXmlSettings::ReadValue(const std::string& group, const std::string& key) const {
    const XMLElement* element = FindKey(group, key);
    if (!element) return std::nullopt;
    const char* text = element->GetText();  // null unless the first child is text
    return std::string(text ? text : "");
}

bool CXmlSettings::WriteValue(const std::string& group, const std::string& key, const std::string& value) {
    const std::string groupName = MakeElementName(group);
    const std::string keyName = MakeElementName(key);
    // A name that MakeElementName reduces to nothing, such as " ", is refused before the document
    // is touched.
    if (groupName.empty() || keyName.empty()) return false;
    XMLElement* root = ChildNamedOrNew(m_document, kRootName);
    XMLElement* element = ChildNamedOrNew(*ChildNamedOrNew(*root, groupName), keyName);
    // Child elements and earlier text are removed first, so the element holds only the new value.
    element->DeleteChildren();
    element->SetText(value.c_str());
    if (m_batchDepth > 0) {
        // Inside a batch the change stays in memory until EndBatch saves it.
        m_savePending = true;
        return true;
    }
    return Save();
}

bool CXmlSettings::EndBatch() {
    // An EndBatch with no open batch leaves the depth at zero.
    if (m_batchDepth > 0) --m_batchDepth;
    // Only the outermost EndBatch saves, and only after a write; otherwise nothing is written and
    // the result is true.
    if (m_batchDepth > 0 || !m_savePending) return true;
    m_savePending = false;
    return Save();
}

int CXmlSettings::ReadInt(const std::string& group, const std::string& key, int defaultValue) const {
    const auto text = ReadValue(group, key);
    // An empty element gives the default, while text without a number gives 0.
    return text && !text->empty() ? ParseInt(*text) : defaultValue;
}

bool CXmlSettings::WriteInt(const std::string& group, const std::string& key, int value) {
    return WriteValue(group, key, FormatInt(value));
}

std::string CXmlSettings::ReadString(const std::string& group, const std::string& key,
                                     const std::string& defaultValue) const {
    // An element that exists but is empty yields "", not the default.
    return ReadValue(group, key).value_or(defaultValue);
}

bool CXmlSettings::WriteString(const std::string& group, const std::string& key, const std::string& value) {
    return WriteValue(group, key, value);
}

std::optional<std::vector<uint8_t>> CXmlSettings::ReadBinary(const std::string& group,
                                                             const std::string& key) const {
    const auto text = ReadValue(group, key);
    if (!text) return std::nullopt;
    // A present but empty element gives an empty vector, not nothing.
    return ParseBytes(*text);
}

bool CXmlSettings::WriteBinary(const std::string& group, const std::string& key,
                               const std::vector<uint8_t>& bytes) {
    return WriteValue(group, key, FormatBytes(bytes));
}

std::optional<ColorRef> CXmlSettings::ReadColor(const std::string& group, const std::string& key) const {
    const std::string text = ReadString(group, key, "");
    if (text.empty()) return std::nullopt;
    // Missing and empty both give nothing; any other text yields a colour.
    return ParseColor(text);
}

bool CXmlSettings::WriteColor(const std::string& group, const std::string& key, ColorRef color) {
    return WriteValue(group, key, FormatColor(color));
}

double CXmlSettings::ReadReal(const std::string& group, const std::string& key, double defaultValue) const {
    const std::string text = ReadString(group, key, "");
    // Missing or empty gives the default; unreadable text gives 0.0.
    return text.empty() ? defaultValue : ParseReal(text);
}

bool CXmlSettings::WriteReal(const std::string& group, const std::string& key, double value) {
    return WriteValue(group, key, FormatReal(value));
}

std::optional<uint32_t> CXmlSettings::ReadUInt32(const std::string& group, const std::string& key) const {
    const auto text = ReadValue(group, key);
    if (!text) return std::nullopt;
    // Nothing also when fewer than four bytes can be read.
    return ParseUInt32(*text);
}

bool CXmlSettings::WriteUInt32(const std::string& group, const std::string& key, uint32_t value) {
    return WriteValue(group, key, FormatUInt32(value));
}

std::optional<CWindowPlacement> CXmlSettings::ReadWindowPlacement(const std::string& group,
                                                                  const std::string& key) const {
    // A missing key reads as "", which Split makes a single field, so the result is nothing.
    return ParsePlacement(ReadString(group, key, ""));
}

bool CXmlSettings::WriteWindowPlacement(const std::string& group, const std::string& key,
                                        const CWindowPlacement& placement) {
    return WriteValue(group, key, FormatPlacement(placement));
}

void CXmlSettings::ReadColumnWidths(const std::string& group, const std::string& key,
                                    std::vector<int>& widths) const {
    ApplyColumnWidths(ReadString(group, key, ""), widths);
}

bool CXmlSettings::WriteColumnWidths(const std::string& group, const std::string& key,
                                     const std::vector<int>& widths) {
    return WriteValue(group, key, FormatColumns(widths));
}

std::optional<std::vector<int>> CXmlSettings::ReadColumnOrder(const std::string& group, const std::string& key,
                                                              int columnCount) const {
    return ParseColumnOrder(ReadString(group, key, ""), columnCount);
}

bool CXmlSettings::WriteColumnOrder(const std::string& group, const std::string& key,
                                    const std::vector<int>& order) {
    return WriteValue(group, key, FormatColumns(order));
}

namespace {
// Keys "Recent.0", "Recent.1" and so on; MakeElementName keeps the dot.
std::string RecentKey(int index) { return "Recent." + std::to_string(index); }
}  // namespace

std::vector<std::string> CXmlSettings::ReadRecentList(const std::string& group) const {
    std::vector<std::string> entries;
    for (int i = 0; i < kMaxRecent; ++i) {
        std::string entry = ReadString(group, RecentKey(i), "");
        // Empty slots are skipped, so gaps close up in the returned list.
        if (!entry.empty()) entries.push_back(std::move(entry));
    }
    return entries;
}

bool CXmlSettings::WriteRecentList(const std::string& group, const std::vector<std::string>& entries) {
    // The batch makes the whole list one save; entries past kMaxRecent are not written.
    BeginBatch();
    for (size_t i = 0; i < entries.size() && i < size_t(kMaxRecent); ++i)
        WriteString(group, RecentKey(int(i)), entries[i]);
    return EndBatch();
}

bool CXmlSettings::IsLogEnabled() {
    const auto text = ReadValue(kGeneral, kLogEnabled);
    if (!text || text->empty()) {
        // Writing the default makes the key appear in the file, which is why this method is not
        // const.
        WriteInt(kGeneral, kLogEnabled, 0);
        return false;
    }
    return ParseInt(*text) != 0;
}

std::string CXmlSettings::GetLogPath() {
    std::string path = ReadString(kGeneral, kLogPath, "");
    if (path.empty()) {
        // The default log sits in the settings file's folder and is stored, so later reads find
        // the same path.
        path = FolderOf(m_path) + "larkspur.log";
        WriteString(kGeneral, kLogPath, path);
    }
    return path;
}

uint32_t CXmlSettings::IsToolEnabled(uint32_t mask) {
    // Read once and cached until the next Open; an absent key enables every tool bit (0xFFFF). The
    // result is the set bits of `mask`, so a test of several bits is nonzero when any of them is
    // on.
    if (!m_enabledTools) m_enabledTools = uint32_t(ReadInt(kGeneral, kEnableTools, int(kAllToolsEnabled)));
    return *m_enabledTools & mask;
}

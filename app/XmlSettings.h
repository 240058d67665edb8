#pragma once
// The settings document: one XML file ("Larkspur.xml" in the data folder)
// holding every user preference as <Larkspur><Group><Key>value</Key></Group>.
//
// Usage:
//   CXmlSettings& doc = CXmlSettings::GetInstance();
//   doc.Open(GetSettingsPath());   // ProgramFolders.h; false: a fresh file was made
//   AppSettings().General.Load(doc);              // typed keys: SettingsKeys.h
//   int refresh = doc.ReadInt("NetStat", "Refresh", 1000);
//   doc.WriteString("Dialog Positions", "MainDlg", "...");   // saves the file
//   doc.WriteWindowPlacement("Dialog Positions", "MainDlg", placement);
//   std::vector<int> widths(columnCount);  // current widths
//   doc.ReadColumnWidths("NetStat", "Columns width", widths);      // overlays stored ones
//   if (auto order = doc.ReadColumnOrder("NetStat", "Columns order", columnCount)) ...
//   doc.WriteColumnWidths("NetStat", "Columns width", widths);
//   doc.BeginBatch(); ...several writes...; bool saved = doc.EndBatch();
//
// Group and key are given as readable text ("Grid Color 1", "NetStat\\Module");
// every call turns them into element names with MakeElementName. Every Write*
// saves the whole file at once and returns whether that save succeeded; a
// failed save leaves the in-memory document (and so later reads) updated.
// Saves are atomic: a temporary file in the same folder renamed over the old
// one, so the file on disk is always either the old or the new version.
// BeginBatch/EndBatch fold many writes into one save (group saves use it).
//
// The typed per-key values with their defaults live in SettingsKeys.h.
// Texts are UTF-8. Use on the user-interface thread only (no lock).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tinyxml2.h>

// A colour as red, green and blue bytes, red in the lowest byte.
using ColorRef = uint32_t;
constexpr ColorRef MakeRgb(uint8_t red, uint8_t green, uint8_t blue) {
    return ColorRef(red) | (ColorRef(green) << 8) | (ColorRef(blue) << 16);
}
constexpr uint8_t RedOf(ColorRef color) { return uint8_t(color & 0xFF); }
constexpr uint8_t GreenOf(ColorRef color) { return uint8_t((color >> 8) & 0xFF); }
constexpr uint8_t BlueOf(ColorRef color) { return uint8_t((color >> 16) & 0xFF); }

// A top-level window's normal (restored) rectangle, show state and flags.
struct CWindowPlacement {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int showState = 0;
    int flags = 0;
    bool operator==(const CWindowPlacement&) const = default;
};

// Group or key text -> element name: a lower-case letter after white space is
// raised to upper case, then spaces and backslashes are dropped.
// "Grid Color 1" -> "GridColor1", "NetStat\\Module" -> "NetStatModule".
std::string MakeElementName(const std::string& text);

// Value encodings, shared by CXmlSettings and the typed settings.
namespace SettingsCodec {
std::string FormatInt(int value);                          // "%d"
int ParseInt(const std::string& text);                     // leading number, else 0
std::string FormatColor(ColorRef color);                   // "r,g,b"
ColorRef ParseColor(const std::string& text);              // missing field = 0
std::string FormatReal(double value);                      // "%f", always a '.'
double ParseReal(const std::string& text);                 // not a number = 0.0
std::string FormatBytes(const std::vector<uint8_t>& bytes);   // "80 5d 77 50"
std::vector<uint8_t> ParseBytes(const std::string& text);
std::string FormatUInt32(uint32_t value);                  // four bytes, low first
std::optional<uint32_t> ParseUInt32(const std::string& text);  // needs four bytes
std::string FormatPlacement(const CWindowPlacement& placement);
std::optional<CWindowPlacement> ParsePlacement(const std::string& text);  // all six
std::string FormatColumns(const std::vector<int>& values);     // "%d," each
// Overlays stored widths: a missing, zero or negative field keeps the width.
void ApplyColumnWidths(const std::string& text, std::vector<int>& widths);
// Field i is the column at display position i, a missing field means i. Empty
// text, or a result that is not an arrangement of 0..count-1, gives nothing.
std::optional<std::vector<int>> ParseColumnOrder(const std::string& text, int count);
}  // namespace SettingsCodec

class CXmlSettings {
public:
    static constexpr int kMaxRecent = 10;
    static constexpr const char* kRootName = "Larkspur";

    // The process-wide document.
    static CXmlSettings& GetInstance();

    CXmlSettings();
    CXmlSettings(const CXmlSettings&) = delete;
    CXmlSettings& operator=(const CXmlSettings&) = delete;

    // Loads the file; true when an existing file was loaded. A missing file
    // is replaced at once by a fresh document with only the root element
    // (false is returned). A damaged or oversized one is first kept aside
    // (SafeXmlFile.h); when that fails it is left untouched and nothing is
    // saved this run. Stale temporary files of earlier saves are removed.
    // The path is kept for every save.
    bool Open(const std::string& path);
    const std::string& GetPath() const { return m_path; }
    // Writes the whole document to the path given to Open (atomically); a
    // failure is reported once per cause (FileNotices.h).
    bool Save();
    // A read-only document (command-line reports): Open leaves a missing or
    // damaged file where it is and no write ever reaches the disk (Save returns
    // false); changes stay in memory.
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // Between these, writes only change the document and return true; the
    // outermost EndBatch saves the file once when something was written and
    // returns that save's result (true when nothing was pending).
    void BeginBatch() { ++m_batchDepth; }
    bool EndBatch();

    // The raw value: nothing when the group or key element is absent, the
    // empty text when the element has no text (or children that are not text).
    std::optional<std::string> ReadValue(const std::string& group, const std::string& key) const;
    // Sets the element's text (creating group and key as needed) and saves.
    bool WriteValue(const std::string& group, const std::string& key, const std::string& value);

    // Typed access. The default is returned when the key is absent; an
    // integer element without text also counts as absent.
    int ReadInt(const std::string& group, const std::string& key, int defaultValue) const;
    bool WriteInt(const std::string& group, const std::string& key, int value);
    std::string ReadString(const std::string& group, const std::string& key,
                           const std::string& defaultValue) const;
    bool WriteString(const std::string& group, const std::string& key, const std::string& value);
    // Bytes as space-separated two-digit hex; nothing when absent.
    std::optional<std::vector<uint8_t>> ReadBinary(const std::string& group, const std::string& key) const;
    bool WriteBinary(const std::string& group, const std::string& key, const std::vector<uint8_t>& bytes);
    // Absent or empty text gives nothing.
    std::optional<ColorRef> ReadColor(const std::string& group, const std::string& key) const;
    bool WriteColor(const std::string& group, const std::string& key, ColorRef color);
    double ReadReal(const std::string& group, const std::string& key, double defaultValue) const;
    bool WriteReal(const std::string& group, const std::string& key, double value);
    // Absent or fewer than four bytes gives nothing.
    std::optional<uint32_t> ReadUInt32(const std::string& group, const std::string& key) const;
    bool WriteUInt32(const std::string& group, const std::string& key, uint32_t value);

    // Window placement: given only when all six numbers are stored.
    std::optional<CWindowPlacement> ReadWindowPlacement(const std::string& group, const std::string& key) const;
    bool WriteWindowPlacement(const std::string& group, const std::string& key,
                              const CWindowPlacement& placement);

    // List columns. `widths` holds the current widths (its size is the column
    // count); stored non-zero widths replace them. The order, when stored and
    // valid, gives the logical column shown at each display position.
    void ReadColumnWidths(const std::string& group, const std::string& key, std::vector<int>& widths) const;
    bool WriteColumnWidths(const std::string& group, const std::string& key, const std::vector<int>& widths);
    std::optional<std::vector<int>> ReadColumnOrder(const std::string& group, const std::string& key,
                                                    int columnCount) const;
    bool WriteColumnOrder(const std::string& group, const std::string& key, const std::vector<int>& order);

    // Recent list: keys "Recent.0".."Recent.9", newest first. Reading skips
    // empty and missing keys; writing stores the first ten entries and leaves
    // stored keys of higher index alone.
    std::vector<std::string> ReadRecentList(const std::string& group) const;
    bool WriteRecentList(const std::string& group, const std::vector<std::string>& entries);

    // Diagnostic-log and debug keys of "General".
    // "Log.Enabled" (default 0); written back when absent.
    bool IsLogEnabled();
    // "Log.Path"; when empty it becomes "larkspur.log" in the settings file's
    // folder and is written back.
    std::string GetLogPath();
    // "Debug.EnableTools" (default 0xFFFF) and-ed with the mask; read once.
    uint32_t IsToolEnabled(uint32_t mask);

private:
    tinyxml2::XMLElement* FindKey(const std::string& group, const std::string& key) const;
    void ResetDocument();

    tinyxml2::XMLDocument m_document;
    std::string m_path;
    std::optional<uint32_t> m_enabledTools;
    int m_batchDepth = 0;
    bool m_savePending = false;
    bool m_readOnly = false;
    bool m_locked = false;  // the file on disk could not be read nor kept aside
};

// Bits of "Debug.EnableTools": pages whose bit is clear skip their refresh.
enum ToolEnableBits : uint32_t {
    kToolConnections = 1,
    kToolStatistics = 2,
    kToolAdapters = 4,  // adapters, interfaces, network parameters, DNS cache
    kToolArp = 8,
    kToolRoutes = 32,
    kToolHttpChecker = 512,
};

#pragma once
// Language texts addressed by number.
//
// A language file is a UTF-8 text file (".rc", byte-order mark accepted) in
// the program folder's "Language/" folder. Only lines containing "IDS_" count:
// the text between the first double quote after "IDS_" and the next double
// quote is the string, and the strings are numbered in file order from 100.
// The identifier after "IDS_" is only a reading aid: line order is the
// contract between the program and its language files (see app/StringIds.h).
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text shown in place of a string the loaded language file does not define.
inline constexpr std::string_view kLanguageError = "<LANG_ERROR>";
// Placeholders inside texts, replaced by the code that uses the string.
inline constexpr std::string_view kPlaceholderApp = "$(app)";    // application title
inline constexpr std::string_view kPlaceholderYear = "$(year)";  // current year, "%Y"
// Number of the first defining line of a language file.
inline constexpr uint32_t kFirstStringNumber = 100;

// The part of a language file that is read (the shipped ones are about
// 35 KB); the lines after it are skipped with a diagnostic-log line.
inline constexpr size_t kMaxLanguageFileBytes = 4u << 20;

// String number -> text.
using LanguageTable = std::map<uint32_t, std::string>;

// The strings one language file defines, numbered from 100 (its first
// kMaxLanguageFileBytes only); nullopt when the file cannot be opened. Leaves
// the process-wide table alone.
std::optional<LanguageTable> ReadLanguageFile(const std::string& path);

// Reads a language file into the process-wide string table, numbering its
// defining lines from 100. Numbers the file defines overwrite earlier ones;
// the table is never cleared. Returns false when the file cannot be opened
// or defines no text at all (garbage, empty, UTF-16): such a file counts as missing.
bool LoadLanguageFile(const std::string& path);

// The text of a string number, or "<LANG_ERROR>" when no file defined it.
std::string GetString(uint32_t number);

// The text with every occurrence of `placeholder` replaced by `value`.
std::string GetString(uint32_t number, std::string_view placeholder, std::string_view value);

// Every occurrence of `placeholder` in `text` replaced by `value`.
std::string ReplacePlaceholder(std::string text, std::string_view placeholder,
                               std::string_view value);

// The text with its printf-style fields (%s, %u, %d) filled, in order, by
// `values`; a field without a value stays as it is. The text is never used
// as a format string, so a language file cannot make it read anything else.
std::string FillFields(std::string text, std::initializer_list<std::string_view> values);

// The current local year as four digits, the value of "$(year)".
std::string CurrentYearText();

// The language folder inside a program folder ("<program folder>Language/";
// the program folder ends with "/").
std::string GetLanguageFolder(const std::string& programFolder);

// One language file of the language folder, as the language page lists it.
struct LanguageFileInfo {
    std::string fileName;      // "German.rc"
    std::string baseName;      // "German": the file name without its extension
    std::string languageName;  // display name from the "IDS_LANGUAGE_NAME" line, may be empty
    std::string displayText;   // "German - Deutsch", or just "German" without a name
};

// Every regular file matching "*.rc" (any letter case) in `folder`, sorted by
// file name. The
// language name is read from each file's first 100 lines (the last
// "IDS_LANGUAGE_NAME" line among them wins). A missing folder gives an empty list.
std::vector<LanguageFileInfo> ListLanguageFiles(const std::string& folder);

// The language name of one file (empty when it has none or cannot be read).
std::string ReadLanguageName(const std::string& path);

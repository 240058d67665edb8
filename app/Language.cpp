#include "app/Language.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

constexpr std::string_view kDefiningMark = "IDS_";
constexpr std::string_view kLanguageNameMark = "IDS_LANGUAGE_NAME";
constexpr std::string_view kLanguageExtension = ".rc";
// The language page reads a file's name from its first lines only.
constexpr int kLanguageNameLines = 100;

// Filled before the main window exists and only read afterwards.
LanguageTable& StringTable()
{
    static LanguageTable table;
    return table;
}

bool HasLanguageExtension(const std::filesystem::path& path)
{
    const std::string extension = path.extension().string();
    return extension.size() == kLanguageExtension.size() &&
           std::equal(extension.begin(), extension.end(), kLanguageExtension.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The text between the first double quote after `mark` and the next one.
bool QuotedTextAfter(const std::string& line, std::string_view mark, std::string& text)
{
    const size_t markPos = line.find(mark);
    if (markPos == std::string::npos)
        return false;
    const size_t open = line.find('"', markPos + mark.size());
    if (open == std::string::npos)
        return false;
    const size_t close = line.find('"', open + 1);
    if (close == std::string::npos)
        return false;
    text.assign(line, open + 1, close - open - 1);
    return true;
}

}  // namespace

std::optional<LanguageTable> ReadLanguageFile(const std::string& path)
{
    // Opened for reading only: shipped language files are read-only for
    // ordinary users, and nothing is ever written back.
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    LanguageTable strings;
    uint32_t number = kFirstStringNumber;
    std::string line;
    std::string text;
    while (std::getline(file, line)) {
        if (QuotedTextAfter(line, kDefiningMark, text))
            strings[number++] = text;
    }
    return strings;
}

bool LoadLanguageFile(const std::string& path)
{
    auto strings = ReadLanguageFile(path);
    if (!strings)
        return false;
    for (auto& [number, text] : *strings)
        StringTable()[number] = std::move(text);
    return true;
}

std::string GetString(uint32_t number)
{
    const auto& table = StringTable();
    const auto it = table.find(number);
    return it != table.end() ? it->second : std::string(kLanguageError);
}

std::string GetString(uint32_t number, std::string_view placeholder, std::string_view value)
{
    return ReplacePlaceholder(GetString(number), placeholder, value);
}

std::string ReplacePlaceholder(std::string text, std::string_view placeholder,
                               std::string_view value)
{
    if (placeholder.empty())
        return text;
    for (size_t pos = text.find(placeholder); pos != std::string::npos;
         pos = text.find(placeholder, pos + value.size()))
        text.replace(pos, placeholder.size(), value);
    return text;
}

std::string CurrentYearText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char year[16];
    std::strftime(year, sizeof year, "%Y", &local);
    return year;
}

std::string GetLanguageFolder(const std::string& programFolder)
{
    return programFolder + "Language/";
}

std::string ReadLanguageName(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string name;
    std::string line;
    std::string text;
    for (int i = 0; i < kLanguageNameLines && std::getline(file, line); ++i) {
        if (QuotedTextAfter(line, kLanguageNameMark, text))
            name = text;
    }
    return name;
}

std::vector<LanguageFileInfo> ListLanguageFiles(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<LanguageFileInfo> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        std::error_code typeError;  // a broken link is skipped, not the end of the listing
        if (!HasLanguageExtension(path) || !it->is_regular_file(typeError))
            continue;
        LanguageFileInfo info;
        info.fileName = path.filename().string();
        info.baseName = path.stem().string();
        info.languageName = ReadLanguageName(path.string());
        info.displayText = info.languageName.empty()
                               ? info.baseName
                               : info.baseName + " - " + info.languageName;
        files.push_back(std::move(info));
    }
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.fileName < b.fileName; });
    return files;
}

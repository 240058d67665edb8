#include "app/Language.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/DiagnosticLog.h"

namespace {

constexpr std::string_view kDefiningMark = "IDS_";
constexpr std::string_view kLanguageNameMark = "IDS_LANGUAGE_NAME";
constexpr std::string_view kLanguageExtension = ".rc";
// The language page reads a file's name from its first lines only.
constexpr int kLanguageNameLines = 100;
constexpr size_t kReadChunkBytes = 64u << 10;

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
bool QuotedTextAfter(std::string_view line, std::string_view mark, std::string& text)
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
    text.assign(line.substr(open + 1, close - open - 1));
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
    // Read at most the cap (and one byte more, to know whether there was
    // more), a chunk at a time: a file of a few kilobytes takes a few
    // kilobytes, not the cap.
    std::string content;
    char chunk[kReadChunkBytes];
    while (content.size() <= kMaxLanguageFileBytes && file) {
        const size_t wanted = std::min(sizeof chunk, kMaxLanguageFileBytes + 1 - content.size());
        file.read(chunk, static_cast<std::streamsize>(wanted));
        content.append(chunk, static_cast<size_t>(file.gcount()));
    }
    if (content.size() > kMaxLanguageFileBytes) {
        content.resize(kMaxLanguageFileBytes);
        content.erase(content.rfind('\n') == std::string::npos ? 0 : content.rfind('\n') + 1);
        Log("ReadLanguageFile", "  %s is larger than %zu bytes: the rest is skipped", path.c_str(),
            kMaxLanguageFileBytes);
    }
    LanguageTable strings;
    uint32_t number = kFirstStringNumber;
    std::string text;
    for (size_t start = 0; start < content.size();) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        if (QuotedTextAfter(std::string_view(content).substr(start, end - start), kDefiningMark, text))
            strings[number++] = text;
        start = end + 1;
    }
    return strings;
}

bool LoadLanguageFile(const std::string& path)
{
    auto strings = ReadLanguageFile(path);
    if (!strings)
        return false;
    // Garbage, an empty file or one in UTF-16 defines nothing: it is no
    // language file, and the caller falls back as for a missing one.
    if (strings->empty()) {
        Log("LoadLanguageFile", "  %s defines no texts", path.c_str());
        return false;
    }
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

std::string FillFields(std::string text, std::initializer_list<std::string_view> values)
{
    auto value = values.begin();
    for (size_t pos = text.find('%'); pos != std::string::npos && value != values.end(); pos = text.find('%', pos)) {
        if (pos + 1 < text.size() && (text[pos + 1] == 's' || text[pos + 1] == 'u' || text[pos + 1] == 'd')) {
            text.replace(pos, 2, *value);
            pos += value->size();
            ++value;
        } else {
            pos += 1;
        }
    }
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

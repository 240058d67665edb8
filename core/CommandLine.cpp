/*
 * Splits text into words with a small quoting scanner, then expands placeholders separately inside
 * each word; BuildArguments chains the two steps.
 */
#include "core/CommandLine.h"

#include <cctype>

std::vector<std::string> SplitCommandLine(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            // Runs of blanks yield no empty words. A quoted empty string such as '' still yields
            // one, because inWord is set before the quote is scanned.
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '\'') {
            // The loop stops on the closing quote, which the outer ++i then skips. Without a
            // closing quote, the loop simply runs to the end of the text.
            for (++i; i < text.size() && text[i] != '\''; ++i) word += text[i];
        } else if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) ++i;
                word += text[i];
            }
        } else if (c == '\\' && i + 1 < text.size()) {
            word += text[++i];
        } else {
            word += c;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

std::string ExpandPlaceholders(std::string_view word, const PlaceholderValues& values) {
    std::string out;
    for (size_t i = 0; i < word.size();) {
        bool replaced = false;
        // At each position, the first matching placeholder in list order wins, so with both "%P"
        // and "%PID%" listed, their order decides which one is replaced. The value is appended and
        // never scanned again.
        for (const auto& [placeholder, value] : values) {
            if (!placeholder.empty() && word.substr(i, placeholder.size()) == placeholder) {
                out += value;
                i += placeholder.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += word[i++];
    }
    return out;
}

std::vector<std::string> BuildArguments(std::string_view text, const PlaceholderValues& values) {
    auto words = SplitCommandLine(text);
    for (auto& word : words) word = ExpandPlaceholders(word, values);
    return words;
}

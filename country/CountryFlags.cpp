/*
 * Looks up flag icons by two-letter code in a process-wide cache of 26 × 26 slots, one per letter
 * pair, filled on the first request from the resource files. A slot is marked as looked at even
 * when no file exists, so a missing flag costs one file check in all.
 */
#include "country/CountryFlags.h"

#include <QFile>
#include <QString>

#include <array>
#include <memory>

namespace {

constexpr int kLetters = 26;

struct CFlagCache {
    std::array<bool, kLetters * kLetters> looked{};
    std::array<std::unique_ptr<QIcon>, kLetters * kLetters> icons;
};

// Never destroyed: callers may hold the icons until the very end of the
// process, past the destruction of static objects.
CFlagCache& Cache() {
    static CFlagCache* cache = new CFlagCache;
    return *cache;
}

int LetterIndex(char letter) {
    if (letter >= 'a' && letter <= 'z') return letter - 'a';
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    return -1;
}

}  // namespace

const QIcon* GetFlagIcon(const char* code) {
    if (!code || code[0] == '\0' || code[1] == '\0' || code[2] != '\0') return nullptr;
    const int first = LetterIndex(code[0]), second = LetterIndex(code[1]);
    if (first < 0 || second < 0) return nullptr;
    // Case is folded before indexing: "DE" and "de" both give 3 * 26 + 4 = 82, share one slot and
    // load the same lower-case resource path.
    const int index = first * kLetters + second;
    CFlagCache& cache = Cache();
    if (!cache.looked[index]) {
        cache.looked[index] = true;
        const QString path = QStringLiteral(":/flags/%1%2.png").arg(QChar('a' + first)).arg(QChar('a' + second));
        if (QFile::exists(path)) cache.icons[index] = std::make_unique<QIcon>(path);
    }
    return cache.icons[index].get();
}

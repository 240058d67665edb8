#pragma once
// Loading the program's own XML files (settings, rules) so that a file it
// cannot read is never lost: a file that does not parse (truncated, garbage,
// nested past the parser's depth limit, empty, not readable) or that is larger
// than any real one could be is renamed aside with a time stamp
// (AtomicFile.h: KeepFileAside), the user is told once (FileNotices.h), and the
// caller starts over with defaults. When even the rename fails the file stays
// where it is and the caller must not write over it during this run.
#include <cstdint>
#include <string>

#include <tinyxml2.h>

enum class XmlLoadResult {
    kLoaded,    // the document holds the file
    kMissing,   // no such file: start with defaults, writing is fine
    kKeptAside, // damaged, moved aside: start with defaults, writing is fine
    kLocked,    // damaged and could not be moved: start with defaults, never write it
};

// Larger than any settings or rule file the program writes (40,000 rules take
// about 12 MiB); a bigger one is treated as damaged.
inline constexpr uint64_t kMaxXmlFileBytes = 16u << 20;

// Loads `path` into `document` (which is cleared first whatever the outcome).
XmlLoadResult LoadXmlFileSafely(tinyxml2::XMLDocument& document, const std::string& path,
                                uint64_t maxBytes = kMaxXmlFileBytes);

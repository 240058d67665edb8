#pragma once
// Writes a whole file atomically: a temporary file in the same folder is
// written, flushed to disk and renamed over the target, so readers and a
// crash see either the old or the new content, never a part. An existing
// file's permission bits are kept; a new file gets 0644.
#include <string>

// True when the new content is in place; on failure the old file is untouched.
bool WriteFileAtomically(const std::string& path, const std::string& content);

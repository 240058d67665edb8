#pragma once
// Writing a whole file so that readers see either the old content or the new
// one, never a half-written file: the data goes to a temporary file in the
// same folder, is flushed to disk, and then renamed over the target.
#include <string>
#include <string_view>

// Returns 0 on success, else the errno value of the step that failed (the
// target is then untouched and no temporary file is left behind). An existing
// target keeps its permission bits; one the user may not write is refused
// with EACCES, as writing it in place would be.
int WriteFileAtomically(const std::string& path, std::string_view data);

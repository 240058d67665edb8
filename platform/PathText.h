#pragma once
// The two halves of a "/"-separated path, as text (nothing is looked up on disk).
#include <string>
#include <string_view>

// Everything after the last "/" (the whole text when there is none).
inline std::string FileNamePart(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Everything up to and including the last "/" (empty when there is none).
inline std::string FolderPart(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

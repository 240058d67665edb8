#include "platform/process/ModuleVersion.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <cctype>
#include <fstream>

namespace {

// Strips spaces, tabs and carriage returns at both ends; an all-blank text gives an empty string.
std::string Trim(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// "Jane Doe <jane@example.org>" -> "Jane Doe"
std::string WithoutAddress(const std::string& person) {
    // Without a '<', find returns npos and the whole text is kept.
    return Trim(person.substr(0, person.find('<')));
}

// Only the text is lowercased, so `prefix` must be given in lowercase; a text shorter than the
// prefix never matches.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

class CFolderPackageFiles final : public IPackageFiles {
public:
    explicit CFolderPackageFiles(std::string root) : m_root(std::move(root)) {
        // Ensures a trailing slash so relative paths such as "var/lib/dpkg/status" append
        // directly; an empty root becomes "/".
        if (m_root.empty() || m_root.back() != '/') m_root += '/';
    }

    std::unique_ptr<std::istream> Open(const std::string& path) const override {
        // A missing file yields a failed ifstream, which getline then reads as empty.
        return std::make_unique<std::ifstream>(m_root + path);
    }

    std::vector<std::string> List(const std::string& folder) const override {
        std::vector<std::string> names;
        DIR* dir = opendir((m_root + folder).c_str());
        if (!dir) return names;
        while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
        closedir(dir);
        return names;
    }

private:
    std::string m_root;
};

}  // namespace

CPackageDatabase::CPackageDatabase(std::string root)
    : m_files(std::make_unique<CFolderPackageFiles>(std::move(root))) {}

CPackageDatabase::CPackageDatabase(std::unique_ptr<IPackageFiles> files) : m_files(std::move(files)) {}

CPackageDatabase& CPackageDatabase::GetInstance() {
    // A function-local static, built on first call with the root "/"; its index is still built
    // lazily.
    static CPackageDatabase database;
    return database;
}

void CPackageDatabase::BuildIndex() {
    // m_indexed is set before reading, so an unreadable database is not read again. Callers hold
    // m_mutex.
    if (m_indexed) return;
    m_indexed = true;
    ReadStatus();
    ReadFileLists();
}

void CPackageDatabase::ReadStatus() {
    const auto in = m_files->Open("var/lib/dpkg/status");
    Package current;
    bool installed = false;
    // Closes a stanza. It keeps the package only when its Status ends in " installed", it has a
    // name and no earlier stanza took that name, and it records the new index in m_byName.
    auto finish = [&] {
        if (installed && !current.name.empty() && !m_byName.count(current.name)) {
            m_byName[current.name] = m_packages.size();
            m_packages.push_back(current);
        }
        current = Package();
        installed = false;
    };
    for (std::string line; std::getline(*in, line);) {
        if (line.empty()) {
            finish();
            continue;
        }
        if (line[0] == ' ') continue;  // continuation of a long description
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string field = line.substr(0, colon);
        const std::string value = Trim(line.substr(colon + 1));
        if (field == "Package") current.name = value;
        else if (field == "Status") installed = value.ends_with(" installed");
        else if (field == "Version") current.version = value;
        else if (field == "Maintainer") current.maintainer = WithoutAddress(value);
        else if (field == "Description") current.synopsis = value;
    }
    // The last stanza may have no blank line after it.
    finish();
}

void CPackageDatabase::ReadFileLists() {
    const std::string folder = "var/lib/dpkg/info/";
    for (const std::string& file : m_files->List(folder)) {
        if (!file.ends_with(".list")) continue;
        // Drops the 5-character ".list" suffix.
        std::string name = file.substr(0, file.size() - 5);
        name = name.substr(0, name.find(':'));  // "libc6:amd64" -> "libc6"
        auto known = m_byName.find(name);
        // Lists of packages that status does not show as installed are ignored.
        if (known == m_byName.end()) continue;
        const auto in = m_files->Open(folder + file);
        for (std::string path; std::getline(*in, path);)
            if (!path.empty()) m_ownerOf.emplace(std::move(path), known->second);
    }
}

bool CPackageDatabase::Lookup(const std::string& path, size_t& index) const {
    auto found = m_ownerOf.find(path);
    if (found == m_ownerOf.end()) return false;
    index = found->second;
    return true;
}

bool CPackageDatabase::FindOwner(const std::string& path, Package& package) {
    std::lock_guard lock(m_mutex);
    BuildIndex();
    std::vector<std::string> candidates{path};
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        candidates.emplace_back(resolved);
        free(resolved);
    }
    // With the merged /usr layout a package may list /bin/x for /usr/bin/x.
    for (size_t i = 0, n = candidates.size(); i < n; ++i) {
        // n fixes the count before pushing, so only the original candidates get a counterpart:
        // "/usr/bin/ls" adds "/bin/ls", and "/bin/ls" adds "/usr/bin/ls".
        const std::string& candidate = candidates[i];
        if (candidate.rfind("/usr/", 0) == 0) candidates.push_back(candidate.substr(4));
        else candidates.push_back("/usr" + candidate);
    }
    size_t index = 0;
    for (const auto& candidate : candidates) {
        // Candidates are tried in order: the path as given, the resolved path, then their /usr
        // counterparts.
        if (!Lookup(candidate, index)) continue;
        Package& owner = m_packages[index];
        if (!owner.copyrightRead) {
            owner.copyright = ReadCopyright(owner.name);
            owner.copyrightRead = true;
        }
        package = owner;
        return true;
    }
    return false;
}

std::string CPackageDatabase::ReadCopyright(const std::string& package) const {
    const auto in = m_files->Open("usr/share/doc/" + package + "/copyright");
    for (std::string line; std::getline(*in, line);) {
        std::string text = Trim(line);
        if (!StartsWithNoCase(text, "copyright")) continue;
        if (StartsWithNoCase(text, "copyright:")) text = Trim(text.substr(10));
        if (!text.empty() && !StartsWithNoCase(text, "copyright-format")) return text;
    }
    return {};
}

bool CModuleVersion::Load(const std::string& file) {
    // On failure m_package keeps its earlier contents, but String returns empty because m_loaded
    // is false.
    m_loaded = m_database.FindOwner(file, m_package);
    return m_loaded;
}

std::string CModuleVersion::String(const std::string& name) const {
    if (!m_loaded) return {};
    if (name == "ProductName") return m_package.name;
    if (name == "ProductVersion" || name == "FileVersion") return m_package.version;
    if (name == "CompanyName") return m_package.maintainer;
    if (name == "FileDescription") return m_package.synopsis;
    if (name == "LegalCopyright") return m_package.copyright;
    return {};
}

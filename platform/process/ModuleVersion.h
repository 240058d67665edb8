#pragma once
// Version strings of an executable or library file. Linux files carry no
// version resource, so they come from the package that installed the file:
//   ProductName     package name          ProductVersion, FileVersion  package version
//   CompanyName     maintainer's name     FileDescription              package synopsis
//   LegalCopyright  first copyright line of the package's copyright file
// A file that no package owns has no version information.
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// Where the package database finds dpkg's files: under a folder standing for
// the root by default; texts held in memory for the fuzz target.
class IPackageFiles {
public:
    virtual ~IPackageFiles() = default;
    // The file at `path` relative to the root ("var/lib/dpkg/status"); a
    // stream that reads nothing when there is no such file.
    virtual std::unique_ptr<std::istream> Open(const std::string& path) const = 0;
    // The entry names of a folder relative to the root; none when it is missing.
    virtual std::vector<std::string> List(const std::string& folder) const = 0;
};

// The package database read straight from dpkg's files, indexed on first use
// (a few hundred milliseconds: call it off the user-interface thread) and kept
// for the life of the process. Safe to use from several threads.
class CPackageDatabase {
public:
    struct Package {
        std::string name, version, maintainer, synopsis, copyright;
        bool copyrightRead = false;
    };

    // `root` is the file-system root holding var/lib/dpkg and usr/share/doc.
    explicit CPackageDatabase(std::string root = "/");
    explicit CPackageDatabase(std::unique_ptr<IPackageFiles> files);
    static CPackageDatabase& GetInstance();

    // The package owning `path` (tried as given, resolved, and across the
    // merged /usr layout); false when none does.
    bool FindOwner(const std::string& path, Package& package);

private:
    void BuildIndex();
    void ReadStatus();
    void ReadFileLists();
    std::string ReadCopyright(const std::string& package) const;
    bool Lookup(const std::string& path, size_t& index) const;

    std::unique_ptr<IPackageFiles> m_files;
    std::mutex m_mutex;
    bool m_indexed = false;
    std::vector<Package> m_packages;
    std::unordered_map<std::string, size_t> m_byName;
    std::unordered_map<std::string, size_t> m_ownerOf;  // path -> index in m_packages
};

class CModuleVersion {
public:
    explicit CModuleVersion(CPackageDatabase& database = CPackageDatabase::GetInstance())
        : m_database(database) {}
    // True when some package owns the file.
    bool Load(const std::string& file);
    // "ProductName", "ProductVersion", "CompanyName", "FileDescription",
    // "FileVersion", "LegalCopyright"; empty when absent.
    std::string String(const std::string& name) const;

private:
    CPackageDatabase& m_database;
    bool m_loaded = false;
    CPackageDatabase::Package m_package;
};

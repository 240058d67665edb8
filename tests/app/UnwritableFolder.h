#pragma once
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// Makes a folder unwritable for this process, also when it runs as root (by
// dropping the capability that overrides file permissions for a while).
class UnwritableFolder {
public:
    explicit UnwritableFolder(const std::string& folder) : m_folder(folder) {
        chmod(m_folder.c_str(), 0555);
        syscall(SYS_capget, &m_header, m_saved);
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        syscall(SYS_capset, &m_header, reduced);
    }
    ~UnwritableFolder() {
        syscall(SYS_capset, &m_header, m_saved);
        chmod(m_folder.c_str(), 0700);
    }
    bool Holds() const {
        const std::string probe = m_folder + "/probe";
        if (FILE* file = fopen(probe.c_str(), "w")) {
            fclose(file);
            unlink(probe.c_str());
            return false;
        }
        return true;
    }

private:
    std::string m_folder;
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
};


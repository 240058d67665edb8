#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

int main(int argc, char** argv) {
    const char* path = std::getenv("ARGV_DUMP_FILE");
    if (!path) return 2;
    // Which descriptors above stderr the child inherited (looked at before
    // this program opens any of its own), written as the last record.
    std::string open;
    for (int fd = 3; fd < 64; ++fd)
        if (fcntl(fd, F_GETFD) != -1) open += std::to_string(fd) + ",";
    std::string temp = std::string(path) + ".part";
    FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out) return 1;
    for (int i = 0; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, out);
    std::fwrite(open.c_str(), 1, open.size() + 1, out);
    std::fclose(out);
    return std::rename(temp.c_str(), path) == 0 ? 0 : 1;
}

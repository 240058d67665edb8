// larkspur-helper CLASS
//
// Started by the window through pkexec, with a Unix stream socket as its
// standard input; CLASS (close-connections, end-processes, ...) is the class
// of commands it was authorised for and the only one it carries out. It reads
// no files of the user and runs no other program.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "helper/HelperLoop.h"
#include "platform/privileged/PrivilegedOps.h"

int main(int argc, char** argv) {
    platform::PrivilegedClass allowed;
    if (argc != 2 || !platform::ClassByName(argv[1], allowed)) {
        std::fprintf(stderr, "usage: larkspur-helper CLASS (started by Larkspur through pkexec)\n");
        return 2;
    }
    struct stat input{};
    if (fstat(STDIN_FILENO, &input) != 0 || !S_ISSOCK(input.st_mode)) {
        std::fprintf(stderr, "larkspur-helper: standard input must be the window's socket\n");
        return 2;
    }
    // Nothing of the caller's environment matters here; a root process with
    // a readable memory image would be worth attacking.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    umask(077);
    if (chdir("/") != 0) return 2;
    signal(SIGPIPE, SIG_IGN);
    return helper::RunHelper(STDIN_FILENO, allowed);
}

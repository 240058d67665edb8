// A process of two threads that waits until it is killed: ending it by the
// id of its second thread must end the whole process.
#include <unistd.h>

#include <thread>

int main() {
    std::thread second([] {
        for (;;) pause();
    });
    for (;;) pause();
}

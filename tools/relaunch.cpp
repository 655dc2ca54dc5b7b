// relaunch BUNDLE PID FLAGS: waits for the process PID to end, then starts the bundle's program
// again. The launch flags' wishes (hidden, not activated) travel in the environment, the way the
// program's own launcher passes them.
#include "platform/LaunchFlags.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool processExists(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: relaunch BUNDLE PID FLAGS\n");
        return 2;
    }
    const std::string bundle = argv[1];
    char* end = nullptr;
    const long pid = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || pid <= 0) {
        std::fprintf(stderr, "relaunch: \"%s\" is not a process id\n", argv[2]);
        return 2;
    }
    const unsigned long flags = std::strtoul(argv[3], &end, 0);

    while (processExists(pid_t(pid)))
        ::usleep(50 * 1000);

    const std::string program = bundle + "/bin/kivo-video";
    struct stat st {};
    if (::stat(program.c_str(), &st) != 0) {
        std::fprintf(stderr, "relaunch: %s not found\n", program.c_str());
        return 1;
    }
    if (flags & kLaunchAndHide)
        ::setenv(kLaunchHiddenVariable, "1", 1);
    if (flags & kLaunchWithoutActivation) {
        ::unsetenv("DESKTOP_STARTUP_ID");
        ::unsetenv("XDG_ACTIVATION_TOKEN");
        ::setenv(kLaunchNoActivateVariable, "1", 1);
    }
    ::setsid();
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    std::perror("relaunch: exec");
    return 1;
}

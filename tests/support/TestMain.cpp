// Every unit test runs inside a QApplication (offscreen), like the program, and on a session bus:
// where none is given (ctest run straight from an IDE), a private one for this run.
#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// A test executable may make its own application object (one of a subclass) by defining this.
__attribute__((weak)) QApplication* kivoTestCreateApplication(int& argc, char** argv);

namespace {
// A dbus-daemon of this process alone, ended with it.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        int out[2];
        if (pipe(out) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string address;
        char c;
        while (m_pid > 0 && read(out[0], &c, 1) == 1 && c != '\n')
            address += c;
        close(out[0]);
        if (!address.empty()) {
            setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        } else {
            std::fprintf(stderr, "No session bus, and dbus-daemon could not start one: the tests that "
                                 "post notifications between processes will fail.\n");
        }
    }
    ~PrivateSessionBus() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

private:
    pid_t m_pid = -1;
};

bool onlyListing(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    return false;
}
} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // No alert waits for a person, as in run-tests.sh.
    if (qEnvironmentVariableIsEmpty("KIVO_UNATTENDED"))
        qputenv("KIVO_UNATTENDED", "1");
    std::unique_ptr<PrivateSessionBus> bus;
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && !onlyListing(argc, argv))
        bus = std::make_unique<PrivateSessionBus>();
    int result = 0;
    {
        std::unique_ptr<QApplication> app(kivoTestCreateApplication ? kivoTestCreateApplication(argc, argv)
                                                                    : new QApplication(argc, argv));
        app->setApplicationName("Kivo-Video");
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}

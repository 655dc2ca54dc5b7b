// Opens N connections to 127.0.0.1:PORT, reports "held N" and keeps them until it is terminated.
// Stands for clients that connect and then go quiet: "silent" ones send nothing, "partial" ones the
// first line of a request that they never finish.
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[3], "silent") != 0 && std::strcmp(argv[3], "partial") != 0)) {
        std::fprintf(stderr, "usage: %s PORT N silent|partial\n", argv[0]);
        return 2;
    }
    const bool partial = std::strcmp(argv[3], "partial") == 0;
    const char firstLine[] = "GET /GSON HTTP/1.1\r\n";
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[1])));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int count = std::atoi(argv[2]);
    std::vector<int> held;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            std::perror("connect");
            return 1;
        }
        if (partial && ::send(fd, firstLine, sizeof firstLine - 1, 0) < 0) {
            std::perror("send");
            return 1;
        }
        held.push_back(fd);
    }
    std::printf("held %zu\n", held.size());
    std::fflush(stdout);
    pause();
    return 0;
}

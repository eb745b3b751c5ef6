/*
 * Sends one hand-built request over a blocking socket, reads until the other side closes, and
 * splits the bytes at the first empty line. "Connection: close" asks for that end of the stream.
 * Whatever fails before a whole head has arrived gives the untouched answer with status 0.
 */
#include "tests/map/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

RawAnswer rawGet(int port, const std::string& target, const std::string& host, const std::string& method)
{
    RawAnswer answer;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return answer;
    // Limits each read to ten seconds: a silent server ends the loop below instead of hanging the
    // test.
    timeval limit { 10, 0 };
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return answer;
    }
    std::string request = method + " " + target + " HTTP/1.1\r\n";
    if (!host.empty())
        request += "Host: " + host + "\r\n";
    request += "Connection: close\r\n\r\n";
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return answer;
    }
    std::string all;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        all.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    std::size_t end = all.find("\r\n\r\n");
    // "HTTP/1.1 200" is 12 characters, and the status is the three from position 9.
    if (all.size() < 12 || end == std::string::npos)
        return answer;
    answer.status = std::stoi(all.substr(9, 3));
    answer.head = all.substr(0, end);
    answer.body = all.substr(end + 4);
    return answer;
}

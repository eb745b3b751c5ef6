#pragma once
// One HTTP/1.1 request sent byte for byte as written (no client library to
// tidy the path or the Host), for the tests of what the map server refuses.

#include <string>

struct RawAnswer {
    int status = 0;     // 0: no answer
    std::string head;   // status line and headers
    std::string body;
};

// GET target from 127.0.0.1:port with the given Host header (none when empty).
RawAnswer rawGet(int port, const std::string& target, const std::string& host, const std::string& method = "GET");

// Stub.
#include "logger/command_channel.h"
int sendCommand(SerialPort, const char*) { return 0; }
int readReply(SerialPort, char* buffer, int) { buffer[0] = 0; return 0; }
int replyInt(const char*, const char*) { return -1; }
int replyHex(const char*, const char*) { return -1; }
const char* replyText(const char*, const char*) { return nullptr; }
int loggerLogin(SerialPort) { return LOG_FAILED; }
void loggerLogout(SerialPort) {}

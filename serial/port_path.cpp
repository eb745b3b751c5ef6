// Where "COM<n>" lives: a folder of links to the real devices, so that the
// port number typed into the dialog names a device the user chose.
#include "serial/serial_port.h"

#include "platform/config_dir.h"

#include <cstdio>
#include <cstdlib>

std::string portFolder()
{
    const char* dir = std::getenv("HOVI_PORT_DIR");
    if (dir && *dir)
        return dir;
    return hoviConfigDir() + "/ports";
}

std::string portDevicePath(int portNumber)
{
    char name[32];
    std::snprintf(name, sizeof name, "COM%d", portNumber);
    std::string dir = portFolder();
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir + name;
}

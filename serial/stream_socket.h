#pragma once
// A connected stream socket's descriptor, as the port and the Bluetooth link
// hold it: the one way to set it up and the one way to let it go.

// Makes fd non-blocking and close-on-exec; false, with errno, when either failed.
bool makeSocketNonBlocking(int fd);

// Shuts the socket down, then closes fd: whoever else holds a copy of it (BlueZ
// keeps one) sees the link end too, which a close alone would not do. True
// when the close reported no error.
bool closeSocket(int fd);

// Closes fd once. Linux frees the descriptor even when close reports EINTR, so
// that counts as closed: a retry could close a descriptor opened meanwhile.
bool closeDescriptor(int fd);

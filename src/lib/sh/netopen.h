// Connections opened for the redirection targets /dev/tcp/HOST/PORT and /dev/udp/HOST/PORT,
// and the test of whether a descriptor is a connected socket.
#pragma once

// 1 when fd is a connected socket (or cannot be told from one), 0 when it is not.
int isnetconn(int fd);

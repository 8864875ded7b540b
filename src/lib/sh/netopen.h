// Connections opened for the redirection targets /dev/tcp/HOST/PORT and /dev/udp/HOST/PORT,
// and the test of whether a descriptor is a connected socket.
#pragma once

#include <netinet/in.h>

// The descriptor of a socket connected as path ("/dev/tcp/host/port" or "/dev/udp/host/port")
// says, or -1 after a diagnostic.
int netopen(const char *path);
// A socket of the kind typ names ('t' stream, anything else datagram) connected to host and
// service; -1 after a diagnostic.
int _netopen(const char *host, const char *serv, int typ);
int _netopen4(const char *host, const char *serv, int typ);
// 1 with the IPv4 address of host (a dotted address or a name to look up), else 0.
int _getaddr(const char *host, struct in_addr *ap);
// 1 with the port in network byte order (pp may be null) when serv is a decimal number from 0
// to 65535, else 0; typ is not consulted.
int _getserv(const char *serv, int typ, unsigned short *pp);
// 1 when fd is a connected socket (or cannot be told from one), 0 when it is not.
int isnetconn(int fd);

// Environment functions and system limits.
#ifndef YOSK_OSLIB_H
#define YOSK_OSLIB_H

// The most supplementary groups a process may have; 64 when the system does not say.
int getmaxgroups();

#endif

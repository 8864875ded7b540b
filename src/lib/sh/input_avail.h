// Whether input is waiting on a descriptor.
#pragma once

// -1 for a negative fd; 1 when fd is readable now or in an exceptional state; else 0.
int input_avail(int fd);

/* Output for the benchmark program: the Linux calls through sc on the
   PowerPC, the host's write and _exit natively. */
#ifndef KW_BENCH_IO_H
#define KW_BENCH_IO_H
#if defined(__powerpc__)
#include "ppcprog.h"
#else
#include <unistd.h>
static inline long kw_write(int fd, const void* buf, unsigned long len) { return write(fd, buf, len); }
static inline void kw_exit(int code) { _exit(code); }
#endif
#endif

// Writes one line and exits with 0.
#include "ppcprog.h"

int main(void) {
  kw_puts("hello from the gekko\n");
  return 0;
}

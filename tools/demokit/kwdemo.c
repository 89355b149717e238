// The demo disc's main.dol: a small freestanding Gekko program that the demo
// build kit recompiles. It prints what it computes through the Linux write
// call and ends with an exit code of its own, so a run shows that calls,
// loops, a switch's jump table, recursion and floating point all came through.
#include "ppcprog.h"

static const char* const kTeams[] = {"Kickwell Rovers", "Gekko United", "Dolphin Athletic", "Triforce Town"};

static int goals(int team, int round) {
  switch ((team * 7 + round * 3) % 6) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 1;
    case 3: return 3;
    case 4: return 1;
    default: return 4;
  }
}

static unsigned fib(unsigned n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

int main(void) {
  kw_puts("Kickwell demo: hello from the Gekko\n");
  int points[4] = {0, 0, 0, 0};
  for (int round = 0; round < 3; ++round) {
    for (int home = 0; home < 4; home += 2) {
      int away = (home + 1 + round) % 4;
      if (away == home) away = (away + 1) % 4;
      int a = goals(home, round), b = goals(away, round);
      kw_puts(kTeams[home]);
      kw_puts(" ");
      kw_put_int(a);
      kw_puts(" - ");
      kw_put_int(b);
      kw_puts(" ");
      kw_puts(kTeams[away]);
      kw_puts("\n");
      if (a > b) points[home] += 3;
      else if (a < b) points[away] += 3;
      else { points[home] += 1; points[away] += 1; }
    }
  }
  int best = 0;
  for (int i = 1; i < 4; ++i)
    if (points[i] > points[best]) best = i;
  kw_puts("Top of the table: ");
  kw_puts(kTeams[best]);
  kw_puts(" with ");
  kw_put_int(points[best]);
  kw_puts(" points\n");

  volatile double distance = 105.0, width = 68.0;
  double area = distance * width / 2.0;
  kw_puts("Half a pitch: ");
  kw_put_uint((unsigned)area);
  kw_puts(" square metres\n");
  kw_puts("fib(20) = ");
  kw_put_uint(fib(20));
  kw_puts("\n");
  return points[best] * 7;
}

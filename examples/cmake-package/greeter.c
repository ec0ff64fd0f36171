/* The example's program: greets whoever is named on its command line. */
#include <stdio.h>

int main(int argc, char** argv) {
  printf("Hello, %s, from Tarvo Greeter.\n", argc > 1 ? argv[1] : "world");
  return 0;
}

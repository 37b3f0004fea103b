// SPDX-License-Identifier: MIT
/* The benchmark's yardstick: the same report written with C's stdio, to
 * measure the release build against what a small static program costs to
 * start and end. Not part of the program. */
#include <stdio.h>
#include <stdlib.h>

static int testfunc(int *newptr)
{
    int *own = malloc(sizeof *own);
    printf("\n inside fuct newptr is: %p", (void *)newptr);
    newptr = own;
    printf("\n inside fuct newptr changed to: %p", (void *)newptr);
    return 0;
}

int main(void)
{
    int *newptr = malloc(sizeof *newptr);
    int discarded = 0;
    printf("\n Before testfunc      newptr is: %p\n", (void *)newptr);
    fflush(stdout);
    testfunc(newptr);
    printf("\n");
    fflush(stdout);
    printf("\n Return from testfunc newptr is: %p", (void *)newptr);
    fflush(stdout);
    /* Read and discarded, whatever it is. */
    const int items = scanf("%d", &discarded);
    (void)items;
    return 0;
}

#pragma once

namespace Memory {

// Keeps large freed blocks inside the heap. glibc hands every block above a threshold to mmap and
// returns it on free, so each list update of a big address book (a few megabytes of positions and
// sort keys) paid for its memory again in page faults: several times the work itself. Called once
// at process start.
void keepLargeBlocks();

// Lets the threads share two heaps: the main thread's and one for all the others. The C library
// otherwise gives threads heaps of their own, each keeping what its threads freed, so a load whose
// readers run side by side on a pool held every reader's busiest moment at once. Called once at
// process start, before any thread is started.
void shareHeaps();

} // namespace Memory

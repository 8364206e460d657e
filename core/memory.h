#pragma once

namespace Memory {

// Keeps large freed blocks inside the heap. glibc hands every block above a threshold to mmap and
// returns it on free, so each list update of a big address book (a few megabytes of positions and
// sort keys) paid for its memory again in page faults: several times the work itself. Called once
// at process start.
void keepLargeBlocks();

} // namespace Memory

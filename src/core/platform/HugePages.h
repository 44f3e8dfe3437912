#pragma once

#include <cstddef>

// Asks the system to back a large block that is about to be filled with huge pages where it can
// (transparent huge pages on Linux, where the administrator allows them on request): filling a block
// of several megabytes in small pages takes a page fault every 4 KiB, which is much of the cost of
// reading a large store. The block must be allocated (and stay so while in use); only the part of it
// made of whole huge pages is advised. Does nothing elsewhere or for small blocks.
void preferHugePages(const void* data, std::size_t bytes);

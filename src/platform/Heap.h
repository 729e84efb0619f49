#pragma once
// How the process's heap hands freed memory back to the system.

namespace platform {

// Keeps freed heap memory for reuse instead of returning it to the system each time the top of
// the heap comes free. Decoding a reply builds and frees megabytes of small values; handing them
// back after every reply made the next one fault every page in again (several times the decode's
// own cost). Call once, at start, before other threads run.
void keepFreedHeapForReuse();

}  // namespace platform

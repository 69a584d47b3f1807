// Standard output that cannot be written (a full disk, a closed output, a
// pipe whose reader left) is a failure, never a silent loss.
#pragma once

namespace tova {

// Throws std::system_error ("cannot write standard output: <reason>") once
// a write or a flush of std::cout has failed.
void checkStandardOutput();

// Flushes std::cout, then checks it.
void flushStandardOutput();

// Keeps the three standard descriptors taken: one that is closed at start is
// opened on /dev/null (for reading only, so that writes to it still fail), so
// that no file the program opens takes its place and receives its output.
void reserveStandardDescriptors();

} // namespace tova

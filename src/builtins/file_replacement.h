// Giving a file a new content without ever losing the old one (writefile).
#pragma once

#include <functional>
#include <string>

namespace tova {

// Gives the file at `path` the text that `makeText` returns, which is called
// after the file has been marked as cut. The old content stays at the file's
// name until the new content is complete: the text is written to a new file in
// the same folder (without a name while it is written, where the system allows
// it), which then takes the file's name in one step. While `makeText` runs the
// file reads as empty within this process, as the language cuts it before the
// text is evaluated; but nothing touches it, so a text that fails, a signal or
// a second writer never leaves it empty or lost: the file holds the old text or
// a whole new one.
//
// A path that names no file, a folder, a file this process may not write, or
// a new file that cannot be made (a missing folder, no permission) is left
// alone and nothing is written. A path longer than the system allows fails. A
// device or a pipe is written to in place once the text is known (a pipe only
// when it has a reader). An existing file whose replacement cannot be made
// beside it (no free space or inode, a folder that takes no new names) fails
// and keeps its old content: writing it in place could lose it half-way.
// Failures are filesystem_error "cannot write file" naming the path.
void replaceFileContent(const std::string& path, const std::function<std::string()>& makeText);

} // namespace tova

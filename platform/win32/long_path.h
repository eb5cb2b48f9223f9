// Paths at any length for the Win32 file calls, and full paths.
#pragma once

#include <string>

namespace platform::win32 {

// The full path of path as the system resolves it against the current
// directory ("/" turned into "\", "." and ".." taken out); path itself when
// the system cannot say.
std::u16string FullPathName(const std::u16string& path);

// The form of path that the Win32 file calls take at any length. A path whose
// full form reaches MAX_PATH gets the "\\?\" prefix ("\\?\UNC\" for a share),
// which lifts the limit where the system does not honour the manifest's
// longPathAware (its own switch is off by default). Shorter paths, and those
// already in that form, go as they are, so that the system's own handling of
// names (trailing dots and blanks, device names) stays what it always was.
std::u16string SystemPath(const std::u16string& path);

}  // namespace platform::win32

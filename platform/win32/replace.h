// The atomic replace of the Win32 layer: the sealed file put in the place of
// the open input, with the input's attributes and access list, across volumes
// too.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/win32/file.h"

namespace platform::win32 {

// FileSystem::Replace for an input opened by this layer.
Result<ReplaceOutcome> ReplaceInput(const std::u16string& source, const FileIdentity& written,
                                    Win32File& input, std::u16string_view siblingName);

}  // namespace platform::win32

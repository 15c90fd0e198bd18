#pragma once

#include <string>
#include <string_view>

namespace Quve {

// The image file name of a process as app profiles compare it: the text after the last
// backslash of its full path (all of it when there is none), every UTF-16 unit lower-cased
// on its own ("C:\Program Files\VideoLAN\VLC\VLC.exe" gives "vlc.exe").
std::wstring ImageFileName(std::wstring_view fullPath);

} // namespace Quve

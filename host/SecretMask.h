// What the host prints never shows a secret: the values of elements and
// attributes whose name holds "token" or "password" (any letter case) become
// "***"; elements also where markup is carried as escaped text
// ("&lt;accessToken&gt;"). A value cut off by a shortened line is masked to
// the next tag or the end.
#pragma once

#include <string>
#include <string_view>

namespace k3host {

std::string maskSecrets(std::string_view text);

} // namespace k3host

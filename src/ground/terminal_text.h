// Text for a message on a terminal (the standard error of a command, a line
// before a program starts), whatever bytes a file name, a setting or a path
// holds: an escape is shown as \e, a bell as \a, any other control byte and
// any byte that is not UTF-8 as ?, so that no name can move the cursor,
// retitle the window or send the terminal any other command.
#pragma once

#include <string>
#include <string_view>

namespace vx {

std::string terminalText(std::string_view text);

}  // namespace vx

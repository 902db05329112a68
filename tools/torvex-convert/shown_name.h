#pragma once

#include <string>
#include <string_view>

// A file name as the program's lines show it. A name with a control
// character (a newline among them, C1 controls too) or bytes that are not
// UTF-8 is quoted as a shell takes it back, the way `ls
// --quoting-style=shell-escape` writes it: the name in single quotes, each
// run of such bytes as $'...' with C escapes (\n, \t, \033, \377), a single
// quote as \'. Any other name is shown as it is.
std::string ShownName(std::string_view name);

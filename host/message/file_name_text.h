// A file's name as a message shows it. A name may hold any byte but '/' and
// NUL; a newline in it would make a one-line message two lines, and an escape
// sequence would drive the terminal. Control characters are written as
// `ls --quoting-style=escape` writes them (\n, \t, \033, ...); every other
// byte, spaces and backslashes included, is kept as it is.
#ifndef TOVELANDRIX_HOST_FILE_NAME_TEXT_H
#define TOVELANDRIX_HOST_FILE_NAME_TEXT_H

#include <string>

namespace tovelandrix::host {

// Every message that names a file takes the name through this.
std::string file_name_text(const std::string& name);

}  // namespace tovelandrix::host

#endif

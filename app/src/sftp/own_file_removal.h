#pragma once

#include "sftp/partial_record_text.h"

#include <string_view>

// Removes the file at the absolute path when it is still the one `file` names: a regular file of this
// user's, reached from "/" without following a symbolic link in any folder or in its own name. Anything
// else at the path, or a path that does not lead there so, stays. Any thread.
void remove_own_file(std::string_view path, FileIdentity file);

#pragma once

#include <string>

// The folder a file chooser starts in: the folder of the path in its own
// field, else that of the other field's path, else the working folder. A
// path that names a folder is that folder; a relative path is taken from the
// working folder; a folder that does not exist is passed over.
std::string ChooserStartFolder(const std::string& ownPath, const std::string& otherPath);

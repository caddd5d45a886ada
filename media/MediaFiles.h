// Where the production's media (the music and the two videos) are read from. The working folder comes
// first, as designed: a composer's own files there win. A file not there is taken from the installed
// copy, found relative to the executable (../share/lumaris/), then from the build folder's copy beside
// the executable. Only a regular file (or a link to one) counts: a named pipe, a device or a folder of
// that name is passed over. When none exists the working folder's path is given, so the designed
// messages follow.
#pragma once
#include <string>

// The folder to read `strFile` from: "./" for the working folder, else an absolute folder.
std::string FindMediaFolder(const std::string& strFile);
// The path to read `strFile` from: "./NAME", or the file in the folder above.
std::string FindMediaFile(const std::string& strFile);

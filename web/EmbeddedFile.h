// One embedded resource of the browser build: its file, which the page's loader put into the module's file
// system before start-up, is read whole at static initialisation and registered by type and number, as a
// native build registers the bytes it carries in the program file.
#pragma once
#include <vector>

namespace web {

class EmbeddedFile {
public:
    EmbeddedFile(const char* type, int number, const char* path);

private:
    std::vector<unsigned char> m_bytes;   // never moves after registration: the table points into it
};

}  // namespace web

// The script reader as --script reads it: the bytes are written to a file, the store loads it by name,
// checks it as a reload would (with no ids asked for), dumps it to the log and is emptied again. Errors are the reader's exceptions; nothing else may come out,
// and nothing may stay allocated.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/Log.h"
#include "script/XmlParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/lumaris-fuzz-script-" + std::to_string(getpid()) + ".xml";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    CXmlParser store;
    try {
        store.LoadXmlFile(path.c_str());
        (void)CheckScript(store, {});
        store.DumpContentToLog();
    } catch (CErrorException* e) {
        delete e;
    }
    store.DeleteAnimators();
    return 0;
}

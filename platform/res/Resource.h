// Embedded resources, found by type ("X", "RCDATA", "BITMAP", "DIALOG", "SCRIPT") and number.
// The table is filled before main by the generated registrations in resources/; lookups never allocate.
// A "BITMAP" holds a packed DIB (no file header), as a bitmap resource does; names map to numbers in Names.h.
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace platform::res {

using Bytes = std::span<const unsigned char>;

// The bytes of resource `number` of `type`, or nothing when the program does not carry it.
std::optional<Bytes> Find(std::string_view type, int number);

// Gives the memory pages that lie wholly inside resources of the program file back to the kernel. The
// bytes stay readable: they are read-only file pages, read again from the program file when next touched.
// For after start-up, once the resources have been turned into textures, meshes and effects.
void ReleaseResidentPages();

// Where a resource's bytes are: only pages of the program file itself can be given back and read again
// (given back, pages of ordinary memory would read as zeros).
enum class Backing { Memory, ProgramFile };

// Made by the generated resource file, one per embedded resource, at static initialisation.
struct Registration {
    Registration(const char* type, int number, const unsigned char* begin, const unsigned char* end,
                 Backing backing = Backing::Memory);
};

}  // namespace platform::res

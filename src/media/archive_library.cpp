/*
 * Opens libarchive at run time and fills a table of its functions, once per process; success or
 * failure is kept and given to every later caller.
 */
#include "media/archive_library.h"

#include <dlfcn.h>

namespace vx {

const ArchiveLibrary* archiveLibrary(std::string& problem) {
  // Declared before `loaded`, whose initializer writes to it.
  static std::string why;
  static const ArchiveLibrary* loaded = [] () -> const ArchiveLibrary* {
    void* handle = nullptr;
    for (const char* name : {"libarchive.so.13", "libarchive.so"}) {
      handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (handle) break;
    }
    if (!handle) {
      // Tells of the last name tried, libarchive.so.
      const char* e = ::dlerror();
      why = std::string("libarchive cannot be loaded (") + (e ? e : "libarchive.so.13") + ")";
      return nullptr;
    }
    auto* lib = new ArchiveLibrary;
// One missing function refuses the whole library, so a returned table has no null pointers.
#define VX_ARCHIVE_CALL(name)                                                          \
  lib->name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));             \
  if (!lib->name) {                                                                    \
    why = "libarchive cannot be loaded (it has no " #name ")";                         \
    return nullptr;                                                                    \
  }
    VX_ARCHIVE_CALLS
#undef VX_ARCHIVE_CALL
    return lib;
  }();
  // Overwritten on success too, with an empty string.
  problem = why;
  return loaded;
}

}  // namespace vx

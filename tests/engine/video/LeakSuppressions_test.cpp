// Mesa's software OpenGL driver keeps allocations of its worker threads until the process
// ends, and is unloaded when the window closes, which hides its name from the leak report.
// Keep it loaded so that the report can name (and skip) it.
#include <dlfcn.h>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri\nleak:libgallium\nleak:libLLVM\n";
}

namespace {
[[maybe_unused]] void* const g_KeepDriver =
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
}  // namespace

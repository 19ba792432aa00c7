#pragma once

// The engine's first context loads Mesa's GL driver on the window thread: a 25 MB library linked to
// LLVM whose loading and relocation take about 20 ms before the first page can be asked for. Loaded
// on a thread of its own while the window thread builds the first window, it is there when the
// engine asks for it. Only where Mesa's software rasteriser is certain to be the driver (no GPU
// render node): elsewhere the system may draw with another vendor's driver.

namespace dorvex::runtime::gtk {

// Starts loading the driver on a detached thread, once per process; does nothing where the driver
// is not known. The library stays loaded, as the engine keeps it loaded.
void start_gl_driver_preload();

} // namespace dorvex::runtime::gtk

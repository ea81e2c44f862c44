#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace quorvin::shell {

// The program's one window, "main": a frameless, transparent, always-on-top
// bar that skips the taskbar and does not take focus when it appears, holding
// the webview that shows the embedded page.
struct MainWindow {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

// Builds the window and its webview and starts loading the page. The window is
// not shown yet, so callers can attach their signal handlers first. Without an
// application (tests) the window is a plain top-level one. In builds made with
// QUORVIN_TEST_AUTOMATION and started with --automation, WebKitGTK's WebDriver
// server may drive this one view; otherwise no automation is possible.
// With `load` false the page is left unloaded for load_main_page().
MainWindow create_main_window(GtkApplication* application, bool load = true);

// Loads the page into a window made with `load` false. A non-empty
// `startup_script` runs before any of the page's own scripts, in the first
// document only: what the page needs to draw its first screen at once.
void load_main_page(const MainWindow& main, const std::string& startup_script);

}  // namespace quorvin::shell

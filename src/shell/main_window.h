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

// The page is drawn without compositing (see the design notes), yet WebKit
// still prepares OpenGL for it, loading the GL driver, unless its environment
// switch WEBKIT_DISABLE_COMPOSITING_MODE is set; there is no other way to ask.
// With the switch the web process came up some 45 ms sooner and the first
// screen was drawn about 40 ms sooner (bench/first_screen_bench.py). This sets
// it when the program draws uncomposited and the user has not set it, and
// create_main_window() removes it again once the page's load has started (the
// web process is launched with it). Call before GTK starts, while the program
// has no other threads reading the environment.
void skip_compositing_probe();

// How create_main_window() starts the page.
enum class PageStart {
  // The page loads at once.
  Load,
  // The load starts (and with it the web process's launch), but the page's
  // first document waits for release_main_page().
  Held,
};

// Builds the window and its webview and starts loading the page. The window is
// not shown yet, so callers can attach their signal handlers first. Without an
// application (tests) the window is a plain top-level one. In builds made with
// QUORVIN_TEST_AUTOMATION and started with --automation, WebKitGTK's WebDriver
// server may drive this one view; otherwise no automation is possible.
MainWindow create_main_window(GtkApplication* application, PageStart start = PageStart::Load);

// Lets the page of a window made with PageStart::Held load. A non-empty
// `startup_script` runs before any of the page's own scripts, in the first
// document only: what the page needs to draw its first screen at once.
void release_main_page(const MainWindow& main, const std::string& startup_script);

}  // namespace quorvin::shell

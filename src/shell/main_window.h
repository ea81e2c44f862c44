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

// Two engine settings have no API, only an environment switch read when the
// web process is launched:
// - The page is drawn without compositing (see the design notes), yet WebKit
//   still prepares OpenGL for it, loading the GL driver, unless
//   WEBKIT_DISABLE_COMPOSITING_MODE is set. With it the web process came up
//   some 45 ms sooner and the first screen was drawn about 40 ms sooner
//   (bench/first_screen_bench.py).
// - JavaScriptCore's optimising tier (JSC_useDFGJIT=0 turns it off): without
//   it the idle bar's web process held about 3 MB less, and the history panel
//   over five years of sessions opened as fast (bench/idle_pss_bench.py,
//   bench/history_bench.sh).
// This sets each that applies and that the user has not set, and
// create_main_window() removes them again once the page's load has started (the
// web process is launched with them). Call before GTK starts, while the program
// has no other threads reading the environment.
void set_engine_switches();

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

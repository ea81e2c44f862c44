#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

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
MainWindow create_main_window(GtkApplication* application);

}  // namespace quorvin::shell

// The desktop program: one GTK window showing the embedded page, with the
// native core answering the page's commands.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "main/core.h"
#include "shell/gtk_window_host.h"
#include "shell/main_window.h"
#include "shell/page_bridge.h"
#include "shell/page_event_sink.h"
#include "support/platform.h"
#include "telemetry/platform/factory.h"

namespace {

using namespace quorvin;

// Everything the running program owns, created on activation.
struct Program {
  SystemClock clock;
  MainWindowDirectory windows;
  std::unique_ptr<shell::GtkWindowHost> window_host;
  std::unique_ptr<shell::PageEventSink> events;
  std::unique_ptr<shell::PageBridge> bridge;
  std::unique_ptr<Core> core;
  int exit_status = 0;
  bool activated = false;
};

#ifdef QUORVIN_BENCH_COMMANDS
// Benchmark builds only: an empty command, the floor a real command's round
// trip from the page is compared with.
void register_bench_commands(bridge::CommandRegistry& registry) {
  registry.add("__bench_noop", {}, [](const bridge::Args&) -> Result { return nullptr; });
}
#endif

void on_activate(GtkApplication* application, gpointer data) {
  auto& program = *static_cast<Program*>(data);
  if (program.activated) return;
  program.activated = true;

  // The window comes first so the page loads while the database opens; its
  // commands wait in the bridge until the core exists.
  shell::MainWindow main = shell::create_main_window(application);
  Program* self = &program;
  program.window_host = std::make_unique<shell::GtkWindowHost>(main.window, main.view,
                                                               [self] { self->windows.set_main(nullptr); });
  program.windows.set_main(program.window_host.get());
  program.events = std::make_unique<shell::PageEventSink>(main.view);
  program.bridge = std::make_unique<shell::PageBridge>(main.view, main.window, program.windows);
  gtk_widget_show_all(GTK_WIDGET(main.window));

  CoreOptions options;
  options.clock = &program.clock;
  options.events = program.events.get();
  options.windows = &program.windows;
  options.platform = detect_platform();
  options.monitor = telemetry::create_platform_monitor(options.platform);
  options.processes = telemetry::create_process_runner();

  auto core = Core::start(std::move(options));
  if (!core) {
    std::cerr << core.error() << std::endl;
    program.exit_status = 1;
    gtk_widget_destroy(GTK_WIDGET(main.window));
    g_application_quit(G_APPLICATION(application));
    return;
  }
  program.core = std::move(*core);
#ifdef QUORVIN_BENCH_COMMANDS
  register_bench_commands(program.core->registry());
#endif
  program.bridge->attach(program.core->registry());
}

}  // namespace

int main() {
  g_set_prgname("quorvin");
  g_set_application_name(kProductName);
  // Keeping above other windows, skipping the taskbar and choosing its own
  // position are X11 window-manager features; under Wayland the window goes
  // through XWayland when it is there.
  gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << "Failed to run the application: cannot open the display" << std::endl;
    return 1;
  }

  Program program;
  GtkApplication* application = gtk_application_new(kApplicationId, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), &program);
  // Ctrl+C, a logout or a service manager ends the program through its event
  // loop, so running commands finish and answer before the core goes away.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    g_unix_signal_add(signal, +[](gpointer app) -> gboolean {
      g_application_quit(G_APPLICATION(app));
      return G_SOURCE_CONTINUE;
    }, application);
  }
  int status = g_application_run(G_APPLICATION(application), 0, nullptr);

  if (program.bridge) program.bridge->wait_for_async_commands();
  g_object_unref(application);
  if (program.exit_status != 0) return program.exit_status;
  if (status != 0) {
    std::cerr << "Failed to run the application: the event loop ended with status " << status << std::endl;
  }
  return status;
}

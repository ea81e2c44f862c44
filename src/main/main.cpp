// The desktop program: one GTK window showing the embedded page, with the
// native core answering the page's commands.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/data_archive.h"
#include "main/command_line.h"
#include "main/core.h"
#include "main/remote_command.h"
#include "shell/autostart.h"
#include "shell/capture_probe.h"
#include "shell/command_server.h"
#include "shell/dbus_interface.h"
#include "shell/desktop_services.h"
#include "shell/focus_return.h"
#include "shell/gtk_window_host.h"
#include "shell/instance_lock.h"
#include "shell/main_window.h"
#include "shell/page_bridge.h"
#include "shell/page_event_sink.h"
#include "shell/startup_facts.h"
#include "shell/quiet_notifications.h"
#include "shell/remote_commands.h"
#include "shell/status_hub.h"
#include "support/platform.h"
#include "telemetry/companion/companion_install.h"
#include "telemetry/companion/companion_service.h"
#include "telemetry/platform/factory.h"
#ifndef __APPLE__
#include "telemetry/platform/gnome_extension.h"
#endif

namespace {

using namespace quorvin;

// Everything the running program owns, created on activation.
struct Program {
  // Held for the whole run: no second program opens this data directory.
  std::optional<shell::InstanceLock> lock;
  SystemClock clock;
  MainWindowDirectory windows;
  std::unique_ptr<shell::GtkWindowHost> window_host;
  std::unique_ptr<shell::PageEventSink> events;
  // Tray, bar menu, quit, start at login, capture key; outlives the core,
  // whose monitor still reports its end through it.
  std::unique_ptr<shell::DesktopServices> desktop;
  std::unique_ptr<shell::PageBridge> bridge;
  std::unique_ptr<Core> core;
  // What the page reports it is doing, for the command line and D-Bus.
  shell::StatusHub status;
  std::unique_ptr<shell::RemoteCommands> remote;
  std::unique_ptr<shell::CommandServer> command_server;
  std::unique_ptr<shell::DesktopBusInterface> bus_interface;
  // Holds the desktop's notification banners during a session when asked to.
  std::unique_ptr<shell::QuietNotifications> quiet;
  // The command this start was launched with (quorvin park "..."), answered
  // by this program once it runs; its launcher's activation token.
  std::optional<cli::Command> initial;
  std::optional<std::string> startup_id;
  int exit_status = 0;
  bool activated = false;
};

// The X11 launch time inside a startup id ("..._TIME12345"), which lets the
// window take the focus the window manager would refuse a program that is
// not in front; otherwise the server's time now.
guint32 launch_time(GtkWindow* window, const std::optional<std::string>& startup_id) {
  if (startup_id) {
    auto at = startup_id->rfind("_TIME");
    if (at != std::string::npos) {
      char* end = nullptr;
      unsigned long value = std::strtoul(startup_id->c_str() + at + 5, &end, 10);
      if (end != startup_id->c_str() + at + 5 && *end == '\0' && value > 0) return static_cast<guint32>(value);
    }
  }
  return shell::server_time(window);
}

// A thought from outside the page (quorvin park, D-Bus Park), stored as the
// parking lot's own input stores one.
Status park_thought(Program& program, const std::string& text) {
  auto added = program.core->registry().invoke("add_parking_lot_item", Json{{"text", text}});
  if (!added) return fail(added.error());
  // The page keeps a copy of the open items; it reads them again.
  program.desktop->events().emit(shell::kParkingLotChangedEvent, Json::object());
  return {};
}

// The commands of the command line, answered on the command socket (and, for
// the one this start was launched with, right here).
void start_remote_commands(Program& program, GtkWindow* window) {
  Program* self = &program;
  shell::RemoteActions actions;
  actions.show = [self, window](const std::optional<std::string>& startup_id) {
    self->desktop->show_bar();
    if (startup_id) gtk_window_set_startup_id(window, startup_id->c_str());
    std::cout << "[Shell] Command line: showing the bar" << std::endl;
  };
  actions.start = [self, window](const Json& prefill, const std::optional<std::string>& startup_id) {
    self->desktop->show_bar();
    gtk_window_present_with_time(window, launch_time(window, startup_id));
    Json payload = *shell::tray_action_payload(shell::TrayAction::StartSession);
    payload["prefill"] = prefill;
    self->desktop->events().emit(shell::kTrayActionEvent, payload);
    std::cout << "[Shell] Command line: session setup " << prefill.dump() << std::endl;
  };
  actions.park = [self](const std::string& text) { return park_thought(*self, text); };
  actions.capture = [self, window](const std::optional<std::string>& startup_id) {
    std::cout << "[Shell] Command line: capture" << std::endl;
    self->desktop->start_capture(launch_time(window, startup_id));
  };
  program.remote = std::make_unique<shell::RemoteCommands>(program.status, std::move(actions));

  if (auto data_dir = default_data_dir()) {
    auto server = shell::CommandServer::listen(
        cli::command_socket_path(*data_dir),
        [self](const cli::RemoteRequest& request, std::shared_ptr<shell::CommandServer::Reply> reply) {
          shell::Caller caller;
          caller.out = [reply](const std::string& line) { reply->out(line); };
          caller.err = [reply](const std::string& line) { reply->err(line); };
          caller.finish = [reply](int status) { reply->finish(status); };
          caller.on_closed = [reply](std::function<void()> closed) { reply->on_closed(std::move(closed)); };
          self->remote->handle(request, std::move(caller));
        });
    if (server) {
      program.command_server = std::move(*server);
    } else {
      std::cerr << "[Shell] Warning: the command line cannot reach this program: " << server.error() << std::endl;
    }
  }
  if (program.initial) {
    shell::Caller local;
    local.out = [](const std::string& line) { std::cout << line << std::endl; };
    local.err = [](const std::string& line) { std::cerr << line << std::endl; };
    local.finish = [](int) {};
    local.on_closed = [](std::function<void()>) {};
    program.remote->handle(cli::RemoteRequest{*program.initial, program.startup_id}, std::move(local));
  }
}

#ifdef QUORVIN_BENCH_COMMANDS
// Benchmark builds only: an empty command, the floor a real command's round
// trip from the page is compared with.
void register_bench_commands(bridge::CommandRegistry& registry) {
  registry.add("__bench_noop", {}, [](const bridge::Args&) -> Result { return nullptr; });
}
#endif

// Another launch asked for the bar: through the session bus (a second
// "activate" here) or, without a bus, with SIGUSR2.
void show_running_bar(Program& program) {
  if (program.desktop) program.desktop->show_bar();
  std::cout << "[Shell] Another launch: showing the bar" << std::endl;
}

// The lock on the data directory keeps two programs off one database where
// the session bus cannot (no bus, or two sessions sharing a home). False when
// another program holds it; that one has been asked to show its bar.
bool lock_data_directory(Program& program) {
  auto data_dir = default_data_dir();
  // Without a directory start-up fails with its own message below.
  if (!data_dir) return true;
  auto lock = shell::InstanceLock::acquire(*data_dir);
  if (lock) {
    program.lock.emplace(std::move(*lock));
    return true;
  }
  if (!lock.error().held) {
    std::cerr << "[Shell] Warning: cannot lock the data directory: " << lock.error().error << std::endl;
    return true;
  }
  auto holder = lock.error().held->holder;
  bool asked = holder && shell::ask_holder_to_show(*holder);
  std::cout << "Quorvin is already running" << (holder ? " (process " + std::to_string(*holder) + ")" : "")
            << (asked ? "; showing its bar" : "") << std::endl;
  return false;
}

void on_activate(GtkApplication* application, gpointer data) {
  auto& program = *static_cast<Program*>(data);
  if (program.activated) {
    show_running_bar(program);
    return;
  }
  program.activated = true;
  if (!lock_data_directory(program)) {
    g_application_quit(G_APPLICATION(application));
    return;
  }

  // The window comes first, and its page's load starts with it: the web
  // process launches while the rest of the program starts. The page's first
  // document waits until the core has read what the first screen depends on
  // (see startup_facts.h), so that its first frame is the bar or the
  // calibration panel, never a loading pill.
  shell::MainWindow main = shell::create_main_window(application, shell::PageStart::Held);
  Program* self = &program;
  program.window_host = std::make_unique<shell::GtkWindowHost>(main.window, main.view,
                                                               [self] { self->windows.set_main(nullptr); });
  program.windows.set_main(program.window_host.get());
  program.events = std::make_unique<shell::PageEventSink>(main.view);
  program.bridge = std::make_unique<shell::PageBridge>(main.view, main.window, program.windows);

  CoreOptions options;
  options.clock = &program.clock;
  options.windows = &program.windows;
  options.platform = detect_platform();
  auto probe = std::make_shared<shell::CaptureAwareProbe>(telemetry::create_platform_monitor(options.platform));
  options.monitor = probe;
  options.processes = telemetry::create_process_runner();

  shell::DesktopServicesOptions desktop;
  desktop.application = application;
  desktop.window = main.window;
  desktop.view = main.view;
  desktop.page_events = program.events.get();
  desktop.probe = probe;
  desktop.config_home = shell::user_config_home().value_or(std::filesystem::path());
  {
    // Made while the data directory is locked: what a killed program held is
    // restored here, and only by one program.
    shell::QuietNotifications::Options quiet;
    quiet.settings_file = shell::shell_settings_path(desktop.config_home);
    if (auto data_dir = default_data_dir()) quiet.held_file = *data_dir / "notifications-held.json";
    quiet.bus = g_application_get_dbus_connection(G_APPLICATION(application));
    program.quiet = std::make_unique<shell::QuietNotifications>(std::move(quiet));
    program.status.subscribe([self](const shell::ProgramStatus& now) { self->quiet->session_changed(shell::in_session(now)); },
                             /*paced=*/false);
  }
  desktop.quiet_notifications = [self] { return self->quiet->enabled(); };
  desktop.set_quiet_notifications = [self](bool on) {
    if (auto done = self->quiet->set_enabled(on); !done) {
      std::cerr << "[Shell] Failed to change the notification setting: " << done.error() << std::endl;
    }
  };
  desktop.executable = shell::process_executable(::getpid());
  desktop.icon_theme_path = shell::icon_theme_path_for(desktop.executable);
  // On Linux the address of a tab comes only from the browser companion, on X11
  // and on Wayland alike.
  if (options.platform == "linux-x11" || options.platform == "linux-wayland") {
    desktop.companion_reported = [] { return telemetry::companion::shared_companion_hub()->ever_reported(); };
    desktop.companion_unheard = [] { return telemetry::companion::shared_companion_hub()->unheard_browser(); };
  }
  desktop.on_page_status = [self](const Json& report) -> Status {
    auto status = shell::parse_page_status(report);
    if (!status) return fail(status.error());
    self->status.update(*status);
    return {};
  };
  program.desktop = std::make_unique<shell::DesktopServices>(std::move(desktop));
  program.bridge->set_desktop_handler([self](const Json& message) { return self->desktop->handle_request(message); });
  options.events = &program.desktop->events();
  gtk_widget_show_all(GTK_WIDGET(main.window));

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
  // The history panel, export and import reach the store through the shell
  // channel, since they need native file dialogs around the database work.
  AppState* state = &program.core->app_state();
  const Clock* clock = &program.clock;
  program.bridge->set_data_operations(
      {[state](const Json& request) -> tl::expected<std::string, std::string> {
         auto detail_since = commands::history_detail_since(request);
         if (!detail_since) return tl::unexpected(detail_since.error());
         return commands::read_history(*state, *detail_since);
       },
       [state, clock](const std::string& format, const std::string& path) {
         return commands::export_to_file(*state, *clock, format, path);
       },
       [state](const std::string& path) { return commands::import_from_file(*state, path); }});
  program.bridge->attach(program.core->registry());
  shell::release_main_page(main, shell::startup_facts_script(program.core->registry()));
  start_remote_commands(program, main.window);
  // Panel widgets and scripts read the same status on the session bus.
  if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application))) {
    shell::DesktopBusInterface::Actions actions;
    actions.show = [self] { self->desktop->show_bar(); };
    actions.park = [self](const std::string& text) { return park_thought(*self, text); };
    program.bus_interface = shell::DesktopBusInterface::export_on(bus, program.status, std::move(actions));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Help, the command line's errors and connecting the browsers are run from
  // a terminal (or by a package script as the user); they need neither a
  // display nor the store, so they are answered before GTK opens one.
  auto command = cli::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (!command) {
    std::cerr << "quorvin: " << command.error().message << "\nTry \"quorvin --help\" for the commands." << std::endl;
    return command.error().exit_status;
  }
  if (command->action == cli::Action::Help) {
    std::cout << cli::usage_text();
    return 0;
  }
  if (command->action == cli::Action::InstallBrowserCompanion) {
    std::string error;
    auto dirs = telemetry::companion::parse_user_data_dirs(command->rest, error);
    if (!dirs) {
      std::cerr << "quorvin: " << error << "\n\n" << cli::usage_text();
      return 2;
    }
    return telemetry::companion::install_browser_companion(shell::process_executable(::getpid()), std::cout,
                                                           std::cerr, std::nullopt, *dirs);
  }
#ifndef __APPLE__
  if (command->action == cli::Action::InstallGnomeExtension) {
    return telemetry::run_install_gnome_extension(std::cout, std::cerr);
  }
#endif
  // status, show, start, park, --capture: the running program answers; when
  // none runs, all but status start this one, which answers itself.
  std::optional<cli::Command> initial;
  const auto startup_id = cli::launcher_startup_id();
  if (cli::answered_by_running_program(command->action)) {
    auto data_dir = default_data_dir();
    if (!data_dir) {
      std::cerr << "quorvin: " << data_dir.error() << std::endl;
      return 1;
    }
    if (auto answered = cli::run_remote_command(*command, *data_dir, startup_id, std::cout, std::cerr)) {
      return *answered;
    }
    initial = *command;
  }
  shell::set_engine_switches();
  g_set_prgname("quorvin");
  g_set_application_name(kProductName);
  // The window, its dialogs and the tray carry the icon the desktop entry
  // names; it is built in, so a program run from its build folder has it too.
  shell::register_icon_resources();
  gtk_window_set_default_icon_name(kApplicationId);
  // Keeping above other windows, skipping the taskbar and choosing its own
  // position are X11 window-manager features; under Wayland the window goes
  // through XWayland when it is there.
  gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << "Failed to run the application: cannot open the display" << std::endl;
    return 1;
  }

  Program program;
  program.initial = initial;
  program.startup_id = startup_id;
  // Unique on the session bus: a second launch hands its activation to the
  // running program (which shows its bar) and ends with status 0.
  GtkApplication* application = gtk_application_new(kApplicationId, static_cast<GApplicationFlags>(0));
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), &program);
  // Ctrl+C, a logout or a service manager ends the program through its event
  // loop, so running commands finish and answer before the core goes away.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    g_unix_signal_add(signal, +[](gpointer app) -> gboolean {
      g_application_quit(G_APPLICATION(app));
      return G_SOURCE_CONTINUE;
    }, application);
  }
  // A second launch without a session bus asks through the signal. Installed
  // before anything can learn this process id from the lock file, since the
  // signal's default action would end the program. (SIGUSR1 belongs to the
  // JavaScript engine's garbage collector in this process.)
  g_unix_signal_add(SIGUSR2, +[](gpointer data) -> gboolean {
    show_running_bar(*static_cast<Program*>(data));
    return G_SOURCE_CONTINUE;
  }, &program);
  int status = g_application_run(G_APPLICATION(application), 0, nullptr);
  // Only the program that owns the application id is activated here; a
  // second launch handed its activation over the bus and ends.
  if (status == 0 && !program.activated && !initial) {
    std::cout << "Quorvin is already running; showing its bar" << std::endl;
  }
  // Another program started between the look at its socket and this start
  // (two commands at once): it answers once its socket is up.
  if (initial && !program.core && program.exit_status == 0) {
    auto data_dir = default_data_dir();
    for (int attempt = 0; data_dir && attempt < 100; ++attempt) {
      if (auto answered = cli::run_remote_command(*initial, *data_dir, startup_id, std::cout, std::cerr)) {
        g_object_unref(application);
        return *answered;
      }
      g_usleep(100 * 1000);
    }
    std::cerr << "quorvin: the running program did not answer" << std::endl;
    g_object_unref(application);
    return 1;
  }

  if (program.bridge) program.bridge->wait_for_async_commands();
  g_object_unref(application);
  if (program.exit_status != 0) return program.exit_status;
  if (status != 0) {
    std::cerr << "Failed to run the application: the event loop ended with status " << status << std::endl;
  }
  return status;
}

// The setup step GNOME needs: the setup screen's button installs Quorvin's
// GNOME Shell extension for this user and enables it.
#include "commands/commands.h"
#include "telemetry/platform/factory.h"
#ifdef QUORVIN_HAVE_GNOME
#include "telemetry/platform/gnome_extension.h"
#include "telemetry/telemetry_log.h"
#endif

namespace quorvin::commands {

// The command is registered in either kind of build, so a caller always gets an answer with a
// reason.
void register_gnome_extension_commands(bridge::CommandRegistry& registry, AppContext& context) {
  // The handler holds its own share of the runner, so one created here stays alive and is reused
  // by each call.
  auto runner = context.processes ? context.processes : telemetry::create_process_runner();
  registry.add("install_gnome_extension", {}, [runner](const bridge::Args&) -> Result {
#ifdef QUORVIN_HAVE_GNOME
    // The value may be read only past the error check. The caller gets the same error text that
    // goes to the log.
    auto installed = telemetry::install_gnome_extension_for_user(*runner);
    if (!installed) {
      telemetry::warn_line("[GNOME] Installing the extension failed: " + installed.error());
      return fail(installed.error());
    }
    telemetry::log_line("[GNOME] Installed and enabled " + installed->uuid + " in " + installed->folder.string());
    return Json{{"uuid", installed->uuid}, {"folder", installed->folder.string()}, {"message", installed->message}};
#else
    (void)runner;
    return fail("This build of Quorvin has no GNOME extension");
#endif
  });
}

}  // namespace quorvin::commands

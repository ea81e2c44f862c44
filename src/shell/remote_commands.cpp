/*
 * Carries out commands sent to the running program and answers through the caller's out, err and
 * finish. Each command ends in one finish() with its exit status, except a followed status, which
 * stays open and prints until the caller closes. Start and Capture wait in the hub until the page
 * is ready, so their answer may come after handle() has returned.
 */
#include "shell/remote_commands.h"

#include <iostream>
#include <memory>

namespace quorvin::shell {

std::string status_output(const ProgramStatus& status, bool json) {
  return json ? status_json(status).dump() : status_line(status);
}

// Other states, such as "recovery" or "post-session", give no reason, so the request goes on to
// the page.
std::optional<std::string> cannot_start_because(const ProgramStatus& status) {
  if (in_session(status)) return "A session is already running";
  if (status.state == "not-calibrated") return "Calibrate today first: the calibration is on the bar";
  return std::nullopt;
}

void RemoteCommands::handle(const cli::RemoteRequest& request, Caller caller) {
  const cli::Command& command = request.command;
  const auto startup_id = request.startup_id;
  switch (command.action) {
    case cli::Action::Status:
      if (command.follow) {
        follow(command.json, std::move(caller));
        return;
      }
      caller.out(status_output(hub_.current(), command.json));
      caller.finish(0);
      return;
    case cli::Action::Show:
      actions_.show(startup_id);
      caller.finish(0);
      return;
    case cli::Action::Park: {
      auto parked = actions_.park(command.text);
      if (!parked) {
        caller.err("quorvin: " + parked.error());
        caller.finish(1);
        return;
      }
      std::cout << "[Shell] Parked a thought from the command line" << std::endl;
      caller.finish(0);
      return;
    }
    case cli::Action::Start: {
      Json prefill = Json::object();
      // Only the options that were given become keys.
      if (command.mode) prefill["mode"] = *command.mode;
      if (command.minutes) prefill["minutes"] = *command.minutes;
      if (command.intention) prefill["intention"] = *command.intention;
      // The page decides; until it has loaded there is nothing to ask.
      hub_.when_page_ready([this, prefill, startup_id, caller] {
        // The status is read here, not when the request came in, because it may have changed
        // during the wait.
        if (auto why = cannot_start_because(hub_.current())) {
          actions_.show(startup_id);
          caller.err("quorvin: " + *why);
          caller.finish(1);
          return;
        }
        actions_.start(prefill, startup_id);
        caller.finish(0);
      });
      return;
    }
    case cli::Action::Capture:
      // The callback holds a plain this, so this object must still exist when the hub runs it.
      hub_.when_page_ready([this, startup_id, caller] {
        actions_.capture(startup_id);
        caller.finish(0);
      });
      return;
    default:
      caller.err("quorvin: the running program does not answer this command");
      caller.finish(cli::kUsageExitStatus);
      return;
  }
}

void RemoteCommands::follow(bool json, Caller caller) {
  struct Feed {
    std::string last;
    int subscription = 0;
  };
  auto feed = std::make_shared<Feed>();
  // Remembered before subscribing, so a first report that reads the same is not printed twice.
  feed->last = status_output(hub_.current(), json);
  caller.out(feed->last);
  auto out = caller.out;
  feed->subscription = hub_.subscribe(
      [feed, out, json](const ProgramStatus& status) {
        std::string text = status_output(status, json);
        // Changes a line does not show (the report's other fields) print nothing.
        if (text == feed->last) return;
        feed->last = text;
        out(text);
      },
      /*paced=*/true);
  StatusHub* hub = &hub_;
  // The subscriber's closure owns the feed. The close handler holds it weakly, so it does not keep
  // the feed alive, and does nothing if the subscription has already gone.
  std::weak_ptr<Feed> weak = feed;
  caller.on_closed([hub, weak] {
    if (auto feed = weak.lock()) hub->unsubscribe(feed->subscription);
  });
}

}  // namespace quorvin::shell

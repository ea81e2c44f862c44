#include "shell/sway_placement.h"

#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <iostream>

#include "shell/window_settings.h"
#include "support/sway_ipc.h"

namespace quorvin::shell {

namespace {

// sway answers from its own loop; a compositor that takes longer than this is
// not going to place the window usefully anyway.
constexpr std::chrono::milliseconds kAnswerTimeout{500};

int clamp_into(int start, int length, int area_start, int area_length) {
  // A window longer than the area keeps its start on the area's start.
  return std::max(area_start, std::min(start, area_start + area_length - length));
}

SwayPoint clamped(const SwayRect& area, int x, int y, int width, int height) {
  return {clamp_into(x, width, area.x, area.width), clamp_into(y, height, area.y, area.height)};
}

std::optional<SwayRect> rect_of(const nlohmann::json& node, const char* key) {
  auto it = node.find(key);
  if (it == node.end() || !it->is_object()) return std::nullopt;
  for (const char* field : {"x", "y", "width", "height"}) {
    if (!it->contains(field) || !(*it)[field].is_number_integer()) return std::nullopt;
  }
  return SwayRect{(*it)["x"].get<int>(), (*it)["y"].get<int>(), (*it)["width"].get<int>(),
                  (*it)["height"].get<int>()};
}

// Walks the tree depth first, with the rect of the workspace the node is on.
template <typename Visit>
bool walk(const nlohmann::json& node, const std::optional<SwayRect>& workspace, const Visit& visit) {
  if (!node.is_object()) return false;
  std::optional<SwayRect> area = workspace;
  auto type = node.find("type");
  if (type != node.end() && type->is_string() && *type == "workspace") area = rect_of(node, "rect");
  if (visit(node, area)) return true;
  for (const char* key : {"nodes", "floating_nodes"}) {
    auto children = node.find(key);
    if (children == node.end() || !children->is_array()) continue;
    for (const auto& child : *children) {
      if (walk(child, area, visit)) return true;
    }
  }
  return false;
}

std::string size_command(int width, int height) {
  return "resize set width " + std::to_string(width) + " px height " + std::to_string(height) + " px";
}

}  // namespace

SwayPoint initial_bar_position(const SwayRect& area, int width, int height) {
  return clamped(area, area.x + kInitialX, area.y + kInitialY, width, height);
}

SwayAnchor top_middle(const SwayRect& window) { return {window.x + window.width / 2.0, window.y}; }

SwayPoint keep_top_middle(const SwayRect& area, const SwayAnchor& anchor, int width, int height) {
  // The same rounding as the X11 window's move, so both sit on the same pixel.
  const int left = static_cast<int>(std::floor(anchor.x - width / 2.0));
  return clamped(area, left, anchor.y, width, height);
}

std::optional<SwayWindowFacts> find_sway_window(const nlohmann::json& tree, std::int64_t id) {
  std::optional<SwayWindowFacts> found;
  walk(tree, std::nullopt, [&](const nlohmann::json& node, const std::optional<SwayRect>& area) {
    auto node_id = node.find("id");
    if (node_id == node.end() || !node_id->is_number_integer() || node_id->get<std::int64_t>() != id) return false;
    auto rect = rect_of(node, "rect");
    auto client = rect_of(node, "window_rect");
    if (!rect || !area) return true;
    SwayWindowFacts facts;
    facts.id = id;
    facts.rect = *rect;
    facts.area = *area;
    if (client) {
      facts.border_width = rect->width - client->width;
      facts.border_height = rect->height - client->height;
    }
    found = facts;
    return true;
  });
  return found;
}

std::optional<std::int64_t> find_sway_window_of(const nlohmann::json& tree, std::uint32_t pid,
                                                const std::string& title) {
  std::optional<std::int64_t> found;
  walk(tree, std::nullopt, [&](const nlohmann::json& node, const std::optional<SwayRect>&) {
    auto node_pid = node.find("pid");
    auto name = node.find("name");
    auto id = node.find("id");
    if (node_pid == node.end() || !node_pid->is_number_unsigned() || node_pid->get<std::uint32_t>() != pid) {
      return false;
    }
    if (name == node.end() || !name->is_string() || *name != title) return false;
    if (id == node.end() || !id->is_number_integer()) return false;
    found = id->get<std::int64_t>();
    return true;
  });
  return found;
}

std::unique_ptr<SwayPlacement> SwayPlacement::connect(const std::string& swaysock, std::uint32_t pid,
                                                      std::string title) {
  int commands = sway_ipc_connect(swaysock);
  int events = sway_ipc_connect(swaysock);
  if (commands < 0 || events < 0 || !sway_ipc_send(events, kSwaySubscribe, "[\"window\"]")) {
    if (commands >= 0) ::close(commands);
    if (events >= 0) ::close(events);
    std::cerr << "[Window] Cannot reach sway's IPC at $SWAYSOCK; sway places the window itself" << std::endl;
    return nullptr;
  }
  std::unique_ptr<SwayPlacement> placement(new SwayPlacement(commands, events, pid, std::move(title)));
  // The window may already be on screen.
  if (auto current = placement->tree()) {
    if (auto id = find_sway_window_of(*current, pid, placement->title_)) placement->adopt(*id);
  }
  return placement;
}

SwayPlacement::SwayPlacement(int commands, int events, std::uint32_t pid, std::string title)
    : commands_(commands), events_(events), pid_(pid), title_(std::move(title)), asked_(kInitialWidth, kInitialHeight) {
  watch_ = g_unix_fd_add(events_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_event, this);
}

SwayPlacement::~SwayPlacement() {
  if (watch_ != 0) g_source_remove(watch_);
  if (events_ >= 0) ::close(events_);
  if (commands_ >= 0) ::close(commands_);
}

gboolean SwayPlacement::on_event(gint fd, GIOCondition, gpointer data) {
  auto* self = static_cast<SwayPlacement*>(data);
  char chunk[65536];
  ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
  if (n > 0) {
    self->buffer_.append(chunk, static_cast<std::size_t>(n));
    for (;;) {
      auto frame = take_sway_ipc_frame(self->buffer_);
      if (!frame) break;
      if (!*frame) return G_SOURCE_CONTINUE;
      if ((*frame)->type == kSwayWindowEvent && (*frame)->payload.is_object()) self->handle_event((*frame)->payload);
    }
  }
  std::cerr << "[Window] sway's IPC closed; the window is no longer placed" << std::endl;
  self->watch_ = 0;
  return G_SOURCE_REMOVE;
}

void SwayPlacement::handle_event(const nlohmann::json& event) {
  auto change = event.find("change");
  auto container = event.find("container");
  if (change == event.end() || !change->is_string() || container == event.end() || !container->is_object()) return;
  auto id = container->find("id");
  if (id == container->end() || !id->is_number_integer()) return;
  if (*change == "close") {
    // Hidden (the tray's Hide): shown again, it is a new window to sway.
    if (window_ == id->get<std::int64_t>()) {
      window_.reset();
      placed_.reset();
    }
    return;
  }
  if (window_) return;
  // A dialog of the program has its pid too, not its title.
  nlohmann::json tree = nlohmann::json::object({{"nodes", nlohmann::json::array({*container})}});
  if (find_sway_window_of(tree, pid_, title_)) adopt(id->get<std::int64_t>());
}

void SwayPlacement::adopt(std::int64_t id) {
  window_ = id;
  placed_.reset();
  // A frameless bar: sway's title bar and border would stand around it. sway gives a window
  // it floats the size it had tiled; the size is the program's.
  run("[con_id=" + std::to_string(id) + "] floating enable, border none, " + size_command(asked_.first, asked_.second));
  auto current = tree();
  if (!current) return;
  auto facts = find_sway_window(*current, id);
  if (!facts) return;
  const SwayPoint to = initial_bar_position(facts->area, facts->rect.width, facts->rect.height);
  move(id, to, facts->rect.width, facts->rect.height);
  anchor_ = top_middle(*placed_);
}

void SwayPlacement::resize(int width, int height) {
  asked_ = {width, height};
  if (!window_) return;
  auto current = tree();
  if (!current) return;
  auto facts = find_sway_window(*current, *window_);
  if (!facts) return;
  // Moved since this last placed it (a drag): the bar belongs where it was left. The tree's
  // size is not compared: the size asked for last may not have reached sway yet.
  if (!placed_ || placed_->x != facts->rect.x || placed_->y != facts->rect.y) anchor_ = top_middle(facts->rect);
  // Placed as the frameless window it is meant to be: once seen on Debian 12's sway, the bar
  // stood below a title bar again after it had been adopted, and the border is asked away
  // with every change of size rather than only once.
  move(*window_, keep_top_middle(facts->area, anchor_, width, height), width, height,
       "border none, " + size_command(width, height));
}

void SwayPlacement::move(std::int64_t id, const SwayPoint& to, int width, int height, const std::string& first) {
  // sway keeps its own record of a floating window's size, which it hands back to the client
  // at its next configure (a change of focus): it has to be told the size too.
  run("[con_id=" + std::to_string(id) + "] " + (first.empty() ? "" : first + ", ") + "move absolute position " +
      std::to_string(to.x) + " " + std::to_string(to.y));
  placed_ = SwayRect{to.x, to.y, width, height};
}

std::optional<nlohmann::json> SwayPlacement::tree() {
  auto answer = sway_ipc_request(commands_, kSwayGetTree, "", kAnswerTimeout);
  if (!answer) {
    std::cerr << "[Window] sway's tree: " << answer.error() << std::endl;
    return std::nullopt;
  }
  return std::move(*answer);
}

void SwayPlacement::run(const std::string& command) {
  auto answer = sway_ipc_request(commands_, kSwayRunCommand, command, kAnswerTimeout);
  if (!answer) {
    std::cerr << "[Window] sway did not take \"" << command << "\": " << answer.error() << std::endl;
    return;
  }
  // One result per command; a refused one says why.
  if (answer->is_array()) {
    for (const auto& result : *answer) {
      if (result.is_object() && result.value("success", true) == false) {
        std::cerr << "[Window] sway refused \"" << command << "\": " << result.value("error", std::string())
                  << std::endl;
      }
    }
  }
}

}  // namespace quorvin::shell

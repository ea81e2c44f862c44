#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <tl/expected.hpp>

#include "main/remote_command.h"

namespace quorvin::shell {

// The running program's end of the command socket (see remote_command.h):
// accepts this user's callers only, reads one request each and hands it on.
// Main thread only. Created while the data-directory lock is held, so a
// socket file left by a killed program is replaced, never someone else's.
class CommandServer {
 public:
  // One caller's connection: lines for its terminal, then its exit status.
  class Reply {
   public:
    void out(const std::string& line);
    void err(const std::string& line);
    // Sends the exit status and closes.
    void finish(int status);
    bool open() const { return connection_ != nullptr; }
    // Called once when the caller goes (or the connection fails).
    void on_closed(std::function<void()> closed) { closed_ = std::move(closed); }
    ~Reply();

   private:
    friend class CommandServer;
    void send(const std::string& line);
    void close();
    GSocketConnection* connection_ = nullptr;
    GDataInputStream* input_ = nullptr;
    GCancellable* cancel_ = nullptr;
    std::function<void()> closed_;
    CommandServer* server_ = nullptr;
  };

  using Handler = std::function<void(const cli::RemoteRequest&, std::shared_ptr<Reply>)>;

  static tl::expected<std::unique_ptr<CommandServer>, std::string> listen(const std::filesystem::path& socket,
                                                                         Handler handler);
  ~CommandServer();
  CommandServer(const CommandServer&) = delete;
  CommandServer& operator=(const CommandServer&) = delete;

 private:
  CommandServer(GSocketService* service, std::filesystem::path path, Handler handler);
  static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);
  static void on_request_line(GObject* source, GAsyncResult* result, gpointer reply);
  static void on_after_request(GObject* source, GAsyncResult* result, gpointer reply);

  GSocketService* service_;
  std::filesystem::path path_;
  Handler handler_;
  // Every open connection, so that none outlives the server.
  std::set<std::shared_ptr<Reply>> replies_;
};

}  // namespace quorvin::shell

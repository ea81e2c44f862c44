#include "shell/command_server.h"

#include <gio/gunixsocketaddress.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

namespace quorvin::shell {

namespace {

// A request is one short line; anything longer is not one of ours.
constexpr gsize kMaxRequest = 64 * 1024;

using WeakReply = std::weak_ptr<CommandServer::Reply>;

}  // namespace

CommandServer::Reply::~Reply() { close(); }

void CommandServer::Reply::send(const std::string& line) {
  if (!connection_) return;
  GSocket* socket = g_socket_connection_get_socket(connection_);
  std::string data = line + "\n";
  gsize done = 0;
  while (done < data.size()) {
    GError* error = nullptr;
    // Non-blocking: a caller that stops reading loses its connection rather
    // than stalling the program's main loop.
    gssize n = g_socket_send(socket, data.data() + done, data.size() - done, nullptr, &error);
    if (n <= 0) {
      if (error) g_error_free(error);
      close();
      return;
    }
    done += static_cast<gsize>(n);
  }
}

void CommandServer::Reply::out(const std::string& line) { send(Json{{"out", line}}.dump()); }
void CommandServer::Reply::err(const std::string& line) { send(Json{{"err", line}}.dump()); }

void CommandServer::Reply::finish(int status) {
  send(Json{{"exit", status}}.dump());
  close();
}

void CommandServer::Reply::close() {
  if (!connection_) return;
  if (cancel_) {
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
    cancel_ = nullptr;
  }
  g_io_stream_close(G_IO_STREAM(connection_), nullptr, nullptr);
  if (input_) g_object_unref(input_);
  input_ = nullptr;
  g_object_unref(connection_);
  connection_ = nullptr;
  auto closed = std::move(closed_);
  closed_ = nullptr;
  if (closed) closed();
  if (server_) {
    CommandServer* server = server_;
    server_ = nullptr;
    for (auto it = server->replies_.begin(); it != server->replies_.end(); ++it) {
      if (it->get() == this) {
        // Released after this call returns: the caller may still hold it.
        auto keep = *it;
        server->replies_.erase(it);
        g_idle_add_full(
            G_PRIORITY_DEFAULT, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; },
            new std::shared_ptr<Reply>(std::move(keep)),
            [](gpointer data) { delete static_cast<std::shared_ptr<Reply>*>(data); });
        break;
      }
    }
  }
}

tl::expected<std::unique_ptr<CommandServer>, std::string> CommandServer::listen(const std::filesystem::path& path,
                                                                               Handler handler) {
  std::error_code ignored;
  // Only the holder of the data-directory lock gets here: a socket file
  // there is one a killed program left.
  std::filesystem::remove(path, ignored);
  GSocketService* service = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(path.c_str());
  GError* error = nullptr;
  gboolean bound = g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                                 G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
  g_object_unref(address);
  if (!bound) {
    std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    g_object_unref(service);
    return tl::unexpected("cannot listen on " + path.string() + ": " + message);
  }
  // The user's alone. (The umask is not narrowed around the bind instead: it is the
  // whole process's, and other threads create files meanwhile.) A caller that
  // connects before this is refused by the uid check all the same.
  ::chmod(path.c_str(), 0600);
  std::unique_ptr<CommandServer> server(new CommandServer(service, path, std::move(handler)));
  g_signal_connect(service, "incoming", G_CALLBACK(on_incoming), server.get());
  g_socket_service_start(service);
  return server;
}

CommandServer::CommandServer(GSocketService* service, std::filesystem::path path, Handler handler)
    : service_(service), path_(std::move(path)), handler_(std::move(handler)) {}

CommandServer::~CommandServer() {
  g_signal_handlers_disconnect_by_data(service_, this);
  g_socket_service_stop(service_);
  g_socket_listener_close(G_SOCKET_LISTENER(service_));
  g_object_unref(service_);
  auto replies = std::move(replies_);
  for (const auto& reply : replies) {
    reply->server_ = nullptr;
    reply->close();
  }
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

gboolean CommandServer::on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
  auto* server = static_cast<CommandServer*>(self);
  GSocket* socket = g_socket_connection_get_socket(connection);
  GCredentials* credentials = g_socket_get_credentials(socket, nullptr);
  uid_t uid = credentials ? g_credentials_get_unix_user(credentials, nullptr) : static_cast<uid_t>(-1);
  if (credentials) g_object_unref(credentials);
  if (uid != ::getuid()) {
    // The socket is this user's file; a caller of another uid has no business here.
    std::cerr << "[Shell] Command refused: the caller is another user (uid " << uid << ")" << std::endl;
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    return TRUE;
  }
  g_socket_set_blocking(socket, FALSE);
  auto reply = std::make_shared<Reply>();
  reply->connection_ = G_SOCKET_CONNECTION(g_object_ref(connection));
  reply->input_ = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)));
  g_buffered_input_stream_set_buffer_size(G_BUFFERED_INPUT_STREAM(reply->input_), kMaxRequest);
  reply->cancel_ = g_cancellable_new();
  reply->server_ = server;
  server->replies_.insert(reply);
  g_data_input_stream_read_line_async(reply->input_, G_PRIORITY_DEFAULT, reply->cancel_, on_request_line,
                                      new WeakReply(reply));
  return TRUE;
}

void CommandServer::on_request_line(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<WeakReply> weak(static_cast<WeakReply*>(data));
  gsize length = 0;
  GError* error = nullptr;
  char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length, &error);
  auto reply = weak->lock();
  if (error) g_error_free(error);
  if (!reply || !reply->open() || !reply->server_) {
    g_free(line);
    return;
  }
  if (!line) {
    reply->close();
    return;
  }
  Json message = Json::parse(std::string(line, length), nullptr, false);
  g_free(line);
  auto request = cli::parse_remote_request(message);
  if (!request) {
    reply->err("quorvin: " + request.error());
    reply->finish(cli::kUsageExitStatus);
    return;
  }
  // The caller sends nothing more; the read ends when it goes away, which a
  // follower's feed needs to know.
  g_data_input_stream_read_line_async(reply->input_, G_PRIORITY_DEFAULT, reply->cancel_, on_after_request,
                                      new WeakReply(reply));
  reply->server_->handler_(*request, reply);
}

void CommandServer::on_after_request(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<WeakReply> weak(static_cast<WeakReply*>(data));
  GError* error = nullptr;
  char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, nullptr, &error);
  bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error) g_error_free(error);
  g_free(line);
  if (cancelled) return;
  auto reply = weak->lock();
  // Anything but more input means the caller is gone; more input is ignored
  // and ends the conversation too, as no request says more than one line.
  if (reply) reply->close();
}

}  // namespace quorvin::shell

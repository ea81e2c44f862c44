// A GTK 3 window standing in for a user's application under a headless
// KWin: its app id (the Wayland app_id, which KWin reports as the window's
// resource class) and title come from the command line. With --commands, each
// line written to that FIFO is acted on: "title <text>" retitles the window.
// Prints "shown" once the window is on screen.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <gtk/gtk.h>

namespace {

struct Client {
  GtkWidget* window = nullptr;
  std::string pending;
};

gboolean on_command(GIOChannel* channel, GIOCondition, gpointer data) {
  auto* client = static_cast<Client*>(data);
  char buffer[512];
  gsize read = 0;
  if (g_io_channel_read_chars(channel, buffer, sizeof buffer, &read, nullptr) != G_IO_STATUS_NORMAL) return TRUE;
  client->pending.append(buffer, read);
  for (auto end = client->pending.find('\n'); end != std::string::npos; end = client->pending.find('\n')) {
    std::string line = client->pending.substr(0, end);
    client->pending.erase(0, end + 1);
    if (line.rfind("title ", 0) == 0) gtk_window_set_title(GTK_WINDOW(client->window), line.substr(6).c_str());
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  std::string app_id = "quorvin-test-client";
  std::string title = "Quorvin test client";
  std::string commands;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--app-id") == 0) app_id = argv[i + 1];
    if (std::strcmp(argv[i], "--title") == 0) title = argv[i + 1];
    if (std::strcmp(argv[i], "--commands") == 0) commands = argv[i + 1];
  }
  // GTK 3 sends the program name as the toplevel's app_id.
  g_set_prgname(app_id.c_str());
  gtk_init(&argc, &argv);
  Client client;
  client.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(client.window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(client.window), 320, 200);
  g_signal_connect(client.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (!commands.empty()) {
    // Opened for writing too, so the FIFO never reads as closed.
    int fd = ::open(commands.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 2;
    GIOChannel* channel = g_io_channel_unix_new(fd);
    g_io_channel_set_encoding(channel, nullptr, nullptr);
    g_io_add_watch(channel, G_IO_IN, on_command, &client);
  }
  g_signal_connect(client.window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     std::fputs("shown\n", stdout);
                     std::fflush(stdout);
                     return FALSE;
                   }),
                   nullptr);
  gtk_widget_show_all(client.window);
  gtk_main();
  return 0;
}

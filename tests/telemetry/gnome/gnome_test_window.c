// A GTK 3 window standing for a user's application under the test's GNOME
// Shell: its Wayland app id and title come from the command line, and each
// line read on stdin becomes its new title. It says "mapped" on stdout once
// the window is shown, and exits when stdin closes.
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

static gboolean on_line(GIOChannel* channel, GIOCondition condition, gpointer data) {
  GtkWindow* window = GTK_WINDOW(data);
  gchar* line = NULL;
  gsize length = 0;
  if ((condition & G_IO_IN) && g_io_channel_read_line(channel, &line, &length, NULL, NULL) == G_IO_STATUS_NORMAL) {
    g_strchomp(line);
    gtk_window_set_title(window, line);
    g_free(line);
    return G_SOURCE_CONTINUE;
  }
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

static void on_map(GtkWidget* widget, gpointer data) {
  (void)widget;
  (void)data;
  printf("mapped\n");
  fflush(stdout);
}

int main(int argc, char** argv) {
  const char* app_id = NULL;
  const char* title = "";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--app-id") == 0) app_id = argv[i + 1];
    if (strcmp(argv[i], "--title") == 0) title = argv[i + 1];
  }
  // GTK 3 gives the Wayland toplevel the program name as its app id.
  if (app_id != NULL) g_set_prgname(app_id);
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), 320, 200);
  g_signal_connect(window, "map", G_CALLBACK(on_map), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, G_IO_IN | G_IO_HUP | G_IO_ERR, on_line, window);
  gtk_widget_show_all(window);
  gtk_main();
  g_io_channel_unref(input);
  return 0;
}

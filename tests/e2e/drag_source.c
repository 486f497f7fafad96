/* A window to drag from, standing in for another program (a file manager, a text editor).
 *
 *   ov_e2e_drag_source X Y (--uris URI... | --text TEXT)
 *
 * Shows a 200x200 window at X,Y whose whole area starts a drag carrying either a URI list
 * (text/uri-list) or plain text only, and prints "ready" once it is on the screen and "drag-end"
 * when a drag it started is over (dropped and its data delivered, or refused). The test moves
 * the pointer with xdotool; this program only answers the drop target's requests for data. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static gchar** uris;
static const char* text;

static void on_data_get(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* selection,
                        guint info, guint time, gpointer data) {
  (void)widget, (void)context, (void)time, (void)data;
  if (info == 1) {
    gtk_selection_data_set_uris(selection, uris);
  } else {
    gtk_selection_data_set_text(selection, text, -1);
  }
}

static void on_drag_end(GtkWidget* widget, GdkDragContext* context, gpointer data) {
  (void)widget, (void)context, (void)data;
  printf("drag-end\n");
  fflush(stdout);
}

static gboolean on_mapped(GtkWidget* widget, GdkEvent* event, gpointer data) {
  (void)widget, (void)event, (void)data;
  printf("ready\n");
  fflush(stdout);
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 5) {
    fprintf(stderr, "usage: %s X Y (--uris URI... | --text TEXT)\n", argv[0]);
    return 2;
  }
  GtkTargetEntry uri_target = {"text/uri-list", 0, 1};
  GtkTargetEntry text_target = {"text/plain;charset=utf-8", 0, 2};
  GtkTargetEntry* target = NULL;
  if (strcmp(argv[3], "--uris") == 0) {
    uris = g_new0(gchar*, (gsize)(argc - 3));
    for (int i = 4; i < argc; ++i) uris[i - 4] = argv[i];
    target = &uri_target;
  } else if (strcmp(argv[3], "--text") == 0) {
    text = argv[4];
    target = &text_target;
  } else {
    fprintf(stderr, "unknown kind %s\n", argv[3]);
    return 2;
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag-source");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  gtk_window_move(GTK_WINDOW(window), atoi(argv[1]), atoi(argv[2]));
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  gtk_container_add(GTK_CONTAINER(area), gtk_label_new("drag me"));
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, target, 1,
                      GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(on_data_get), NULL);
  g_signal_connect(area, "drag-end", G_CALLBACK(on_drag_end), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

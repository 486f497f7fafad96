#include "shell/linux/file_drop_target.h"

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/core/bridge/file_drop_events.h"
#include "shell/linux/app_impl.h"

namespace ov::linux_shell {

namespace {

using shell_detail::AppImpl;

constexpr const char* kUriListTarget = "text/uri-list";

// One drag from another program over the view at a time; a new drag context starts afresh.
struct DropTarget {
  enum class Kind {
    pending,  // offers a URI list; its content decides, and has been asked for
    files,    // a list of local files: reported
    refused,  // anything else: refused and not reported
  };

  AppImpl* app = nullptr;
  GdkDragContext* drag = nullptr;  // referenced while tracked
  Kind kind = Kind::refused;
  guint32 pending_time = 0;  // of the motion whose status waits for the data
  PhysicalPosition position;
  bool dropping = false;
  guint leave_source = 0;

  ~DropTarget() { reset(); }

  void reset() {
    cancel_leave();
    if (drag != nullptr) g_object_unref(drag);
    drag = nullptr;
    kind = Kind::refused;
    dropping = false;
  }

  void cancel_leave() {
    if (leave_source != 0) g_source_remove(leave_source);
    leave_source = 0;
  }

  void emit(FileDropEvent event) {
    if (app->bridge)
      app->bridge->emit_event(file_drop_event_name(event.phase), file_drop_payload(event));
  }
};

DropTarget& target_of(gpointer data) {
  return *static_cast<DropTarget*>(data);
}

bool offers_uri_list(GdkDragContext* context) {
  GdkAtom uri_list = gdk_atom_intern_static_string(kUriListTarget);
  for (GList* item = gdk_drag_context_list_targets(context); item != nullptr; item = item->next) {
    if (GDK_POINTER_TO_ATOM(item->data) == uri_list) return true;
  }
  return false;
}

// The local paths of a URI list whose every entry is a local file; absent for anything else
// (links, text, remote files, an empty list).
std::optional<std::vector<std::string>> local_file_paths(GtkSelectionData* selection) {
  gchar** uris = gtk_selection_data_get_uris(selection);
  if (uris == nullptr) return std::nullopt;
  std::vector<std::string> paths;
  bool all_local = true;
  for (gchar** uri = uris; *uri != nullptr && all_local; ++uri) {
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(*uri, &host, nullptr);
    all_local = path != nullptr && (host == nullptr || g_strcmp0(host, "localhost") == 0);
    if (all_local) paths.emplace_back(path);
    g_free(path);
    g_free(host);
  }
  g_strfreev(uris);
  if (!all_local || paths.empty()) return std::nullopt;
  return paths;
}

// Widget coordinates to the window's client area, in physical pixels like every position the
// shell reports.
PhysicalPosition client_position(GtkWidget* view, gint x, gint y) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(view);
  int wx = x;
  int wy = y;
  if (toplevel != nullptr && toplevel != view) {
    gtk_widget_translate_coordinates(view, toplevel, x, y, &wx, &wy);
  }
  int scale = gtk_widget_get_scale_factor(view);
  return {wx * scale, wy * scale};
}

// A drag that started inside this program (page content dragged within the page) stays the
// engine's: only data from other programs is taken away from it.
bool from_this_program(GdkDragContext* context) {
  return gtk_drag_get_source_widget(context) != nullptr;
}

gboolean report_leave(gpointer data) {
  DropTarget& target = target_of(data);
  target.leave_source = 0;
  if (target.kind == DropTarget::Kind::files) target.emit({FileDropPhase::leave, {}, {}});
  target.reset();
  return G_SOURCE_REMOVE;
}

gboolean on_drag_motion(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time,
                        gpointer data) {
  if (from_this_program(context)) return FALSE;
  DropTarget& target = target_of(data);
  // WebKitGTK asks for the drag's data as soon as it moves over the view: take it over here.
  g_signal_stop_emission_by_name(view, "drag-motion");
  target.cancel_leave();
  target.position = client_position(view, x, y);

  if (target.drag != context) {
    target.reset();
    target.drag = GDK_DRAG_CONTEXT(g_object_ref(context));
    if (offers_uri_list(context)) {
      // Whether it is a list of files shows only in the data; the status waits for it.
      target.kind = DropTarget::Kind::pending;
      target.pending_time = time;
      gtk_drag_get_data(view, context, gdk_atom_intern_static_string(kUriListTarget), time);
      return TRUE;
    }
    target.kind = DropTarget::Kind::refused;
  }

  switch (target.kind) {
    case DropTarget::Kind::files:
      gdk_drag_status(context, GDK_ACTION_COPY, time);
      target.emit({FileDropPhase::over, {}, target.position});
      break;
    case DropTarget::Kind::pending:
      target.pending_time = time;
      break;
    case DropTarget::Kind::refused:
      gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
      break;
  }
  return TRUE;
}

void on_drag_data_received(GtkWidget* view, GdkDragContext* context, gint, gint,
                           GtkSelectionData* selection, guint, guint time, gpointer data) {
  DropTarget& target = target_of(data);
  if (context != target.drag) return;  // the engine's own request
  g_signal_stop_emission_by_name(view, "drag-data-received");
  auto paths = local_file_paths(selection);

  if (target.dropping) {
    if (paths) target.emit({FileDropPhase::drop, *paths, target.position});
    gtk_drag_finish(context, paths.has_value(), FALSE, time);
    target.reset();
    return;
  }
  if (target.kind != DropTarget::Kind::pending) return;
  if (paths) {
    target.kind = DropTarget::Kind::files;
    gdk_drag_status(context, GDK_ACTION_COPY, target.pending_time);
    target.emit({FileDropPhase::enter, *paths, target.position});
  } else {
    target.kind = DropTarget::Kind::refused;
    gdk_drag_status(context, static_cast<GdkDragAction>(0), target.pending_time);
  }
}

void on_drag_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer data) {
  DropTarget& target = target_of(data);
  if (context != target.drag) return;
  g_signal_stop_emission_by_name(view, "drag-leave");
  // GTK also sends a leave right before a drop: report it only when no drop follows.
  target.cancel_leave();
  target.leave_source = g_idle_add(report_leave, &target);
}

gboolean on_drag_drop(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time,
                      gpointer data) {
  if (from_this_program(context)) return FALSE;
  DropTarget& target = target_of(data);
  g_signal_stop_emission_by_name(view, "drag-drop");
  target.cancel_leave();
  if (context == target.drag && target.kind == DropTarget::Kind::files) {
    target.dropping = true;
    target.position = client_position(view, x, y);
    gtk_drag_get_data(view, context, gdk_atom_intern_static_string(kUriListTarget), time);
    return TRUE;
  }
  // Text, links, anything not known to be files: nothing happens.
  gtk_drag_finish(context, FALSE, FALSE, time);
  target.reset();
  return TRUE;
}

void delete_target(gpointer data) {
  delete static_cast<DropTarget*>(data);
}

}  // namespace

void install_file_drop_target(WebKitWebView* view, AppImpl& app) {
  auto* target = new DropTarget;
  target->app = &app;
  // Freed with the view; a pending leave report goes with it.
  g_object_set_data_full(G_OBJECT(view), "ov-file-drop-target", target, delete_target);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), target);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), target);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), target);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), target);
}

}  // namespace ov::linux_shell

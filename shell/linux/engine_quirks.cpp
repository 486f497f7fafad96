/*
 * Changes two WebKitGTK view behaviours by connecting signal handlers: an "event" handler consumes
 * touchpad pinch events, and a "decide-policy" handler refuses link clicks that ask for a new
 * browsing context. Each public function only connects its handler and passes no user data, so the
 * handlers keep no state.
 */
#include "shell/linux/engine_quirks.h"

namespace ov::linux_shell::quirks {

namespace {

gboolean swallow_pinch(GtkWidget*, GdkEvent* event, gpointer) {
  // TRUE consumes the event before the view handles it; every other event type returns FALSE and
  // reaches the view as usual.
  return event->type == GDK_TOUCHPAD_PINCH ? TRUE : FALSE;
}

bool asks_for_new_context(WebKitNavigationAction* action) {
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    return false;
  }
  // Button 2 is the middle button, which asks for a new context regardless of modifiers.
  if (webkit_navigation_action_get_mouse_button(action) == 2) return true;
  guint modifiers = webkit_navigation_action_get_modifiers(action);
  return (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  // Ignoring the decision and returning TRUE ends the navigation, so neither the view nor a new
  // one loads the link.
  if (action == nullptr || !asks_for_new_context(action)) return FALSE;  // the engine's default
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void disable_pinch_zoom(WebKitWebView* view) {
  // Without this mask the widget is never sent touchpad gesture events, so the handler would see
  // no pinches.
  gtk_widget_add_events(GTK_WIDGET(view), GDK_TOUCHPAD_GESTURE_MASK);
  g_signal_connect(view, "event", G_CALLBACK(swallow_pinch), nullptr);
}

void refuse_new_context_link_clicks(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace ov::linux_shell::quirks

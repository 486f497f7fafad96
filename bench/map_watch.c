/* Prints one line per top-level window mapped on the display, as the X server reports it:
 *   map <CLOCK_MONOTONIC nanoseconds> <window id> <_NET_WM_PID, 0 when unset>
 * after a first line "ready" once it is listening. The benchmark reads the lines as they come;
 * polling with a window search would add its own polling interval to every start-up figure.
 * There is no window manager under the benchmark's Xvfb, so top-level windows are children of the
 * root window and their MapNotify arrives through SubstructureNotify on the root. */

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <time.h>

static unsigned long window_pid(Display* display, Window window, Atom pid_atom) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = NULL;
  unsigned long pid = 0;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &left, &data) == Success &&
      data != NULL) {
    if (type == XA_CARDINAL && format == 32 && count == 1) pid = *(unsigned long*)data;
    XFree(data);
  }
  return pid;
}

/* A window gone before its property is read gives BadWindow; Xlib's default handler would exit. */
static int ignore_error(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0;
}

int main(void) {
  XSetErrorHandler(ignore_error);
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "map_watch: cannot open the display\n");
    return 1;
  }
  Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != MapNotify || event.xmap.override_redirect) continue;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long ns = (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
    /* The window may already be gone when the property is read; that only costs its pid. */
    printf("map %lld %lu %lu\n", ns, (unsigned long)event.xmap.window,
           window_pid(display, event.xmap.window, pid_atom));
    fflush(stdout);
  }
}

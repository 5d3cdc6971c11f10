/*
 * Looks at another process's windows over an Xlib connection of its own. Xlib reports many
 * failures late, to one process-wide handler, so shown, picture and askToClose each set an
 * ErrorTrap, make their requests and ask the trap before trusting the results. For the listing,
 * describe filters the root's children by mapping and pid. Traps share one flag, so they must not
 * nest.
 */
#include "x_display.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace e2e {

namespace {

// Whether an X request failed since the trap was set; one trap at a time (main thread only).
bool requestFailed = false;

// Xlib's default handler ends the process on a failed request; this one only records it.
int noteError(Display*, XErrorEvent*) {
  requestFailed = true;
  return 0;
}

// Installs noteError for its span; failed() answers whether any request since the trap was set or
// failed() last asked has failed, once the server has answered them all.
class ErrorTrap {
 public:
  // Syncing first lets errors of earlier requests reach the previous handler, so they are not
  // counted against this span.
  explicit ErrorTrap(Display* display) : display_(display) {
    XSync(display_, False);
    requestFailed = false;
    previous_ = XSetErrorHandler(&noteError);
  }
  // Late errors are collected while noteError is still installed; restoring first would hand them
  // to the previous handler.
  ~ErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  bool failed() {
    XSync(display_, False);
    const bool failed = requestFailed;
    requestFailed = false;
    return failed;
  }

 private:
  Display* display_;
  int (*previous_)(Display*, XErrorEvent*);
};

struct ImageDeleter {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

struct XFreeDeleter {
  void operator()(void* data) const {
    if (data != nullptr) XFree(data);
  }
};

// The property's items of 8 or 32 bits; empty when the window has none or is gone.
std::vector<unsigned long> cardinals(Display* display, Window window, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 16, False, AnyPropertyType, &type, &format, &count, &after,
                         &raw) != Success)
    return {};
  std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
  // Xlib hands over format 32 items as unsigned longs, eight bytes each on 64-bit Linux, hence the
  // cast below. Any other format gives an empty vector.
  if (format != 32 || data == nullptr) return {};
  const auto* items = reinterpret_cast<const unsigned long*>(data.get());
  return std::vector<unsigned long>(items, items + count);
}

// The length is asked for in 32-bit units, so 1024 reads at most 4096 bytes and a longer text is
// cut there.
std::string text(Display* display, Window window, Atom property, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual, &format, &count, &after, &raw) !=
      Success)
    return "";
  std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
  if (actual != type || format != 8 || data == nullptr) return "";
  return std::string(reinterpret_cast<const char*>(data.get()), count);
}

}  // namespace

XDisplay::XDisplay() : display_(XOpenDisplay(nullptr)) {
  if (display_ == nullptr) throw std::runtime_error("cannot open the display");
  pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
  nameAtom_ = XInternAtom(display_, "_NET_WM_NAME", False);
  utf8Atom_ = XInternAtom(display_, "UTF8_STRING", False);
  protocolsAtom_ = XInternAtom(display_, "WM_PROTOCOLS", False);
  deleteAtom_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
}

XDisplay::~XDisplay() { XCloseDisplay(display_); }

std::vector<TopLevel> XDisplay::shown(pid_t pid) {
  std::vector<TopLevel> found;
  ErrorTrap trap(display_);
  Window root = 0, parent = 0, *raw = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &raw, &count) == 0) return found;
  std::unique_ptr<Window, XFreeDeleter> children(raw);
  for (unsigned int i = 0; i < count; ++i) {
    // failed() is asked even when describe gave nothing, because asking clears the flag: an error
    // from one vanished window must not drop the next.
    std::optional<TopLevel> top = describe(children.get()[i], pid);
    // A window that went while it was asked about is left out.
    if (!trap.failed() && top) found.push_back(*top);
  }
  return found;
}

std::optional<TopLevel> XDisplay::describe(WindowId window, pid_t pid) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display_, window, &attributes) == 0 || attributes.map_state != IsViewable)
    return std::nullopt;
  const std::vector<unsigned long> owner = cardinals(display_, window, pidAtom_);
  if (owner.empty() || static_cast<pid_t>(owner.front()) != pid) return std::nullopt;
  TopLevel top;
  top.id = window;
  top.title = text(display_, window, nameAtom_, utf8Atom_);
  Window transientFor = 0;
  if (XGetTransientForHint(display_, window, &transientFor) != 0) top.transientFor = transientFor;
  // X gives positions relative to the parent, which is the root for the windows shown() passes, so
  // these are screen coordinates.
  top.x = attributes.x;
  top.y = attributes.y;
  top.width = attributes.width;
  top.height = attributes.height;
  return top;
}

std::optional<kui::testing::Picture> XDisplay::picture(WindowId window) {
  ErrorTrap trap(display_);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display_, window, &attributes) == 0 || trap.failed()) return std::nullopt;
  // The size may be stale by now: if the window shrank or went after its attributes were read,
  // XGetImage fails and the result is none.
  std::unique_ptr<XImage, ImageDeleter> image(XGetImage(display_, window, 0, 0,
                                                      static_cast<unsigned>(attributes.width),
                                                      static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap));
  if (!image || trap.failed()) return std::nullopt;
  kui::testing::Picture picture(attributes.width, attributes.height);
  for (int y = 0; y < attributes.height; ++y) {
    // The top byte of each pixel is replaced by full opacity: 0x00123456 is stored as 0xFF123456.
    for (int x = 0; x < attributes.width; ++x)
      picture.at(x, y) = 0xFF000000u | (static_cast<uint32_t>(XGetPixel(image.get(), x, y)) & 0xFFFFFFu);
  }
  return picture;
}

bool XDisplay::askToClose(WindowId window) {
  ErrorTrap trap(display_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocolsAtom_;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(deleteAtom_);
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window. Success means
  // the server accepted it, not that the window closed.
  XSendEvent(display_, window, False, NoEventMask, &event);
  return !trap.failed();
}

}  // namespace e2e

// AttachmentPreviewWindow: a window of its own in which the user looks at one cached attachment
// without leaving the conversation. A picture shows scaled to fit the window (never enlarged);
// any other file shows as a file glyph with its name, its size and an "Open" button that opens it
// with the desktop's program for it. A file counts as a picture when its content is one (PNG,
// JPEG, JPEG 2000, TIFF, GIF) and its pixels decode.
//
// toggle() shows the window, or hides it when it is showing, whatever file it is asked for (the
// user asks again to close it). The picture's pixels are held while the window shows one and
// dropped when it shows another file or goes.
//
// Ownership: the body web view's attachment half holds one; the window closes with it.
// Threads: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/kit/image.h"

namespace kui {
class Window;
class Responder;
}  // namespace kui

namespace kestrun {

class AttachmentPreviewWindow {
 public:
  static constexpr double kWidth = 480;
  static constexpr double kHeight = 360;

  AttachmentPreviewWindow();
  ~AttachmentPreviewWindow();
  AttachmentPreviewWindow(const AttachmentPreviewWindow&) = delete;
  AttachmentPreviewWindow& operator=(const AttachmentPreviewWindow&) = delete;

  // Hides the window when it is showing; otherwise fills it with the file at `path` and brings it
  // to the front.
  void toggle(const std::string& path);
  bool isShowing() const;

  // The file last shown.
  const std::string& path() const { return path_; }
  // The picture shown, when the file is one.
  const std::optional<kui::Image>& picture() const { return picture_; }
  const std::shared_ptr<kui::Window>& window() const { return window_; }
  // What the "Open" button does: opens the file shown with the desktop's program.
  void openFile() const;

 private:
  void fill();
  void dropPicture();

  std::shared_ptr<kui::Window> window_;
  std::string path_;
  std::optional<kui::Image> picture_;  // registered in memory while held
};

}  // namespace kestrun

// AttachmentPreviewWindow: a window of its own in which the user looks at one cached attachment
// without leaving the conversation. A picture shows scaled to fit the window (never enlarged);
// any other file shows as the icon of its type with its name, its size and an "Open" button that
// opens it with the desktop's program for it. A file counts as a picture when its content is one
// (PNG, JPEG, JPEG 2000, TIFF, GIF) and its pixels decode.
//
// toggle() shows the window, or hides it when it is showing, whatever file it is asked for (the
// user asks again to close it). The window shows at once with the file's name as its title; the
// file is read and decoded on a thread of its own, and the window is filled on the main queue
// when that is done, unless another file was asked for meanwhile. The picture's pixels are held
// while the window shows one and dropped when it shows another file or goes.
//
// Ownership: the body web view's attachment half holds one (made with std::make_shared); the
// window closes with it. A read still in flight then stops at its next piece of the file and its
// thread is joined; what it read is dropped.
// Threads: main thread only, but for the reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ui/kit/image.h"

namespace kui {
class Window;
class Responder;
}  // namespace kui

namespace kestrun {

class AttachmentPreviewWindow : public std::enable_shared_from_this<AttachmentPreviewWindow> {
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

  // The file last asked for.
  const std::string& path() const { return path_; }
  // Whether the window shows what the file holds (false while it is read).
  bool isFilled() const { return filled_; }
  // The picture shown, when the file is one.
  const std::optional<kui::Image>& picture() const { return picture_; }
  const std::shared_ptr<kui::Window>& window() const { return window_; }
  // What the "Open" button does: opens the file shown with the desktop's program.
  void openFile() const;

 private:
  struct Read;

  void startRead();
  void finishRead(const std::shared_ptr<Read>& read);
  // Fills the window with the picture held, or for a file that is none with its icon, name, the
  // size read and the "Open" button.
  void fill(std::optional<uint64_t> size);
  void dropPicture();

  std::shared_ptr<kui::Window> window_;
  std::string path_;
  bool filled_ = false;
  std::optional<kui::Image> picture_;  // registered in memory while held
  std::shared_ptr<Read> pending_;      // the read whose result the window waits for
  std::vector<std::thread> readers_;   // each joined when its result arrives, or by the destructor
  // Set by the destructor; the readers stop at it.
  std::shared_ptr<std::atomic<bool>> closing_;
};

}  // namespace kestrun

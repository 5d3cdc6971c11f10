#include "app/conversation/attachment_preview_window.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include "app/bridge/file_types.h"
#include "app/bridge/lib_kestrun.h"
#include "app/controls/named_images.h"
#include "app/controls/typography.h"
#include "app/conversation/email_web_code_manager.h"
#include "ui/kit/app_services.h"
#include "ui/kit/button.h"
#include "ui/kit/image_view.h"
#include "ui/kit/label.h"
#include "ui/kit/log.h"
#include "ui/kit/main_queue.h"
#include "ui/kit/offscreen_image.h"
#include "ui/kit/window.h"

namespace kestrun {

namespace {

constexpr char kOpenAction[] = "openFile";
constexpr double kMargin = 20;
// The file type's icon, its large image at a pixel a point.
constexpr double kIconWidth = 64;
constexpr double kIconHeight = 80;

// The window's content: it takes the "Open" button's action.
class PreviewContentView : public kui::View {
 public:
  explicit PreviewContentView(std::function<void()> open)  {
    handleAction(kOpenAction, [open = std::move(open)](kui::Responder*) { open(); });
  }
};

std::string fileName(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::shared_ptr<kui::Label> centredLabel(const std::string& text, const kui::Font& font, double top) {
  std::shared_ptr<kui::Label> label = kui::Label::labelWithString(text);
  label->setFont(font);
  label->setAlignment(kui::TextAlignment::kCenter);
  label->setFrame(kui::Rect(kMargin, top, AttachmentPreviewWindow::kWidth - 2 * kMargin, 22));
  return label;
}

// The picture's pixels, registered in memory; none when the content is no picture or does not
// decode, or when `stop` is set while the content is read. The content is read only when its first
// bytes name a picture type. Any thread.
std::optional<kui::Image> pictureAt(const std::string& path, const std::atomic<bool>& stop) {
  if (LibKestrun::typeOfFile(path).empty()) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string bytes;
  std::vector<char> piece(256 * 1024);
  while (file.read(piece.data(), static_cast<std::streamsize>(piece.size())) || file.gcount() > 0) {
    if (stop.load()) return std::nullopt;
    bytes.append(piece.data(), static_cast<size_t>(file.gcount()));
  }
  std::optional<kui::Image> image = kui::ImagePixels::imageWithData(bytes);
  if (image && (image->size.width <= 0 || image->size.height <= 0)) {
    kui::ImagePixels::remove(image->name);
    return std::nullopt;
  }
  return image;
}

}  // namespace

// What a reader thread finds; written by it, read on the main queue once it has posted.
struct AttachmentPreviewWindow::Read {
  std::string path;
  std::optional<kui::Image> picture;
  std::optional<uint64_t> size;  // of a file that is no picture
  std::thread::id reader;        // set on the main thread
};

AttachmentPreviewWindow::AttachmentPreviewWindow() : closing_(std::make_shared<std::atomic<bool>>(false)) {}

AttachmentPreviewWindow::~AttachmentPreviewWindow() {
  // A read in flight stops at its next piece of the file (a large picture may take long) and is
  // joined: no reader outlives the window, and none runs on into the program's end. What it posted
  // finds no window and is dropped.
  closing_->store(true);
  for (std::thread& reader : readers_) reader.join();
  if (window_) {
    window_->close();
    // The content's action reaches this object; the window may be held a while longer.
    window_->setContentView(std::make_shared<kui::View>());
  }
  dropPicture();
}

bool AttachmentPreviewWindow::isShowing() const { return window_ && window_->isVisible(); }

void AttachmentPreviewWindow::toggle(const std::string& path) {
  if (isShowing()) {
    window_->orderOut();
    return;
  }
  path_ = path;
  if (!window_) {
    window_ = std::make_shared<kui::Window>(kui::Size{kWidth, kHeight});
    window_->setReleasedWhenClosed(false);
  }
  dropPicture();
  filled_ = false;
  window_->setTitle(fileName(path_));
  window_->setContentView(std::make_shared<kui::View>(kui::Rect(0, 0, kWidth, kHeight)));
  startRead();
  window_->center();
  window_->makeKeyAndOrderFront();
}

void AttachmentPreviewWindow::openFile() const {
  if (!kui::AppServices::shared()->openFile(path_)) kui::Log::warning("Could not open " + path_);
}

void AttachmentPreviewWindow::startRead() {
  auto read = std::make_shared<Read>();
  read->path = path_;
  pending_ = read;
  std::weak_ptr<AttachmentPreviewWindow> weak = weak_from_this();
  readers_.emplace_back([read, weak, closing = closing_] {
    read->picture = pictureAt(read->path, *closing);
    struct stat status;
    if (!read->picture && ::stat(read->path.c_str(), &status) == 0)
      read->size = static_cast<uint64_t>(status.st_size);
    kui::MainQueue::post([read, weak] {
      if (std::shared_ptr<AttachmentPreviewWindow> self = weak.lock()) {
        self->finishRead(read);
      } else if (read->picture) {
        kui::ImagePixels::remove(read->picture->name);
      }
    });
  });
  read->reader = readers_.back().get_id();
}

void AttachmentPreviewWindow::finishRead(const std::shared_ptr<Read>& read) {
  auto reader = std::find_if(readers_.begin(), readers_.end(),
                             [&](const std::thread& thread) { return thread.get_id() == read->reader; });
  if (reader != readers_.end()) {
    reader->join();
    readers_.erase(reader);
  }
  if (read != pending_) {  // another file was asked for meanwhile
    if (read->picture) kui::ImagePixels::remove(read->picture->name);
    return;
  }
  pending_.reset();
  picture_ = std::move(read->picture);
  fill(read->size);
}

void AttachmentPreviewWindow::fill(std::optional<uint64_t> size) {
  auto content = std::make_shared<PreviewContentView>([this] { openFile(); });
  content->setFrame(kui::Rect(0, 0, kWidth, kHeight));
  if (picture_) {
    const kui::Size pictureSize = picture_->size;
    const double scale = std::min({1.0, kWidth / pictureSize.width, kHeight / pictureSize.height});
    const kui::Size shown{pictureSize.width * scale, pictureSize.height * scale};
    auto image = std::make_shared<kui::ImageView>(
        kui::Rect((kWidth - shown.width) / 2, (kHeight - shown.height) / 2, shown.width, shown.height));
    image->setImage(std::make_shared<const kui::Image>(*picture_));
    content->addSubview(image);
  } else {
    const std::string type = LibKestrun::mimeTypeFromFileURL(path_);
    auto icon = std::make_shared<kui::ImageView>(kui::Rect((kWidth - kIconWidth) / 2, 60, kIconWidth, kIconHeight));
    icon->setImage(PellavineImage::cachedImageNamed(EmailWebCodeManager::iconImageNameForMimeType(type) + "-large"));
    content->addSubview(icon);
    content->addSubview(centredLabel(fileName(path_), PellavineFont::pBold(), 160));
    content->addSubview(centredLabel(size ? byteCountText(*size) : "", PellavineFont::p(), 188));
    auto open = std::make_shared<kui::Button>(kui::Rect((kWidth - 100) / 2, 240, 100, 32));
    open->setTitle("Open");
    open->setTarget(content.get());
    open->setAction(kOpenAction);
    content->addSubview(open);
  }
  window_->setContentView(content);
  filled_ = true;
}

void AttachmentPreviewWindow::dropPicture() {
  if (picture_) kui::ImagePixels::remove(picture_->name);
  picture_.reset();
}

}  // namespace kestrun

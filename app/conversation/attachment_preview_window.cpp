#include "app/conversation/attachment_preview_window.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>

#include "app/bridge/file_types.h"
#include "app/bridge/lib_kestrun.h"
#include "app/controls/palette.h"
#include "app/controls/typography.h"
#include "ui/kit/app_services.h"
#include "ui/kit/button.h"
#include "ui/kit/draw_context.h"
#include "ui/kit/image_view.h"
#include "ui/kit/label.h"
#include "ui/kit/log.h"
#include "ui/kit/offscreen_image.h"
#include "ui/kit/path.h"
#include "ui/kit/window.h"

namespace kestrun {

namespace {

constexpr char kOpenAction[] = "openFile";
constexpr double kMargin = 20;

// The window's content: it takes the "Open" button's action.
class PreviewContentView : public kui::View {
 public:
  explicit PreviewContentView(std::function<void()> open)  {
    handleAction(kOpenAction, [open = std::move(open)](kui::Responder*) { open(); });
  }
};

// A sheet of paper with a folded corner: the look of a file that has no picture to show.
class FileGlyphView : public kui::View {
 public:
  using kui::View::View;

  void drawRect(kui::DrawContext& context, const kui::Rect&) override {
    const kui::Rect box = bounds();
    const double fold = box.size.width * 0.3;
    const double left = box.origin.x + 0.5, top = box.origin.y + 0.5;
    const double right = box.origin.x + box.size.width - 0.5, bottom = box.origin.y + box.size.height - 0.5;
    kui::Path sheet;
    sheet.moveTo({left, top})
        .lineTo({right - fold, top})
        .lineTo({right, top + fold})
        .lineTo({right, bottom})
        .lineTo({left, bottom})
        .close();
    context.setFillColor(kui::Color::white());
    context.fillPath(sheet);
    context.setStrokeColor(PellavineColor::kestrunMediumGrayColor());
    context.setLineWidth(1);
    context.strokePath(sheet);
    kui::Path corner;
    corner.moveTo({right - fold, top}).lineTo({right - fold, top + fold}).lineTo({right, top + fold});
    context.strokePath(corner);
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
// decode. The content is read only when its first bytes name a picture type.
std::optional<kui::Image> pictureAt(const std::string& path) {
  if (LibKestrun::typeOfFile(path).empty()) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::optional<kui::Image> image = kui::ImagePixels::imageWithData(bytes);
  if (image && (image->size.width <= 0 || image->size.height <= 0)) {
    kui::ImagePixels::remove(image->name);
    return std::nullopt;
  }
  return image;
}

}  // namespace

AttachmentPreviewWindow::AttachmentPreviewWindow() = default;

AttachmentPreviewWindow::~AttachmentPreviewWindow() {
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
  fill();
  window_->center();
  window_->makeKeyAndOrderFront();
}

void AttachmentPreviewWindow::openFile() const {
  if (!kui::AppServices::shared()->openFile(path_)) kui::Log::warning("Could not open " + path_);
}

void AttachmentPreviewWindow::fill() {
  dropPicture();
  picture_ = pictureAt(path_);
  window_->setTitle(fileName(path_));
  auto content = std::make_shared<PreviewContentView>([this] { openFile(); });
  content->setFrame(kui::Rect(0, 0, kWidth, kHeight));
  if (picture_) {
    const kui::Size size = picture_->size;
    const double scale = std::min({1.0, kWidth / size.width, kHeight / size.height});
    const kui::Size shown{size.width * scale, size.height * scale};
    auto image = std::make_shared<kui::ImageView>(
        kui::Rect((kWidth - shown.width) / 2, (kHeight - shown.height) / 2, shown.width, shown.height));
    image->setImage(std::make_shared<const kui::Image>(*picture_));
    content->addSubview(image);
  } else {
    content->addSubview(std::make_shared<FileGlyphView>(kui::Rect((kWidth - 64) / 2, 60, 64, 80)));
    content->addSubview(centredLabel(fileName(path_), PellavineFont::pBold(), 160));
    struct stat status;
    const std::string size =
        ::stat(path_.c_str(), &status) == 0 ? byteCountText(static_cast<uint64_t>(status.st_size)) : "";
    content->addSubview(centredLabel(size, PellavineFont::p(), 188));
    auto open = std::make_shared<kui::Button>(kui::Rect((kWidth - 100) / 2, 240, 100, 32));
    open->setTitle("Open");
    open->setTarget(content.get());
    open->setAction(kOpenAction);
    content->addSubview(open);
  }
  window_->setContentView(content);
}

void AttachmentPreviewWindow::dropPicture() {
  if (picture_) kui::ImagePixels::remove(picture_->name);
  picture_.reset();
}

}  // namespace kestrun

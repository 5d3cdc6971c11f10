/*
 * Copies a payload into a pasteboard field by field, so that a drop's payload and the clipboard's
 * content are read by the same rules.
 */
#include "ui/kit/pasteboard.h"

#include "ui/kit/app_services.h"

namespace kui {

Pasteboard Pasteboard::withPayload(const DragPayload& payload) {
  Pasteboard pasteboard;
  pasteboard.html = payload.html;
  pasteboard.filenames = payload.filePaths;
  pasteboard.urls = payload.urls;
  pasteboard.string = payload.text;
  // Of the payload's custom entries only the PNG one is read; without it attributedStrings stays
  // empty.
  auto png = payload.custom.find(pasteboard_type::kPNG);
  if (png != payload.custom.end()) {
    TextAttachment picture;
    picture.fileWrapper = FileWrapper{kUnknownImageName, png->second};
    pasteboard.attributedStrings.push_back(AttributedText::attachment(std::move(picture)));
  }
  return pasteboard;
}

std::optional<Pasteboard> Pasteboard::general() {
  const std::shared_ptr<AppServices> services = AppServices::shared();
  if (services->isClipboardBeingRead()) return std::nullopt;
  return withPayload(services->clipboard());
}

}  // namespace kui

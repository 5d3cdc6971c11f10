// What the bridge hands the compose view about a file it attaches, what it raises when it cannot
// stage the file, and where it finds the icons of the attachment types.
//
// The icons belong to the conversation view, which registers its tables as the provider when it
// starts; until one is registered every type has no icon key and the generic file icon.
//
// Threads: the provider may be set and read from any thread; a descriptor is a plain value.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "jsonette/json.h"

namespace kestrun {

struct AttachmentDescriptor {
  std::string attachmentID;        // a new upper-case UUID text
  std::string attachmentLink;      // the stored file's path, percent-escaped ("" when not stored)
  std::string attachmentFilename;  // the stored file's name, percent-escaped
  std::string displayFilename;     // the name the user sees (blanks made "_" when the file was copied)
  uint64_t filesize = 0;           // bytes; 0 when the size cannot be read
  std::string fileMimeType;        // from the name's extension; "" when unknown
  std::string lookupMimeMapping;   // the icon key of that type; "" when it has none
  std::string attachmentSrc;       // "kestrun://s3_download/<account>/<e-mail>/<attachment>"
  std::string encodedIcon;         // the icon as a data URL
  std::string filesizeWithFormat;  // the size as the desktop writes it
  bool isImageAttachment = false;  // whether the content is a picture

  // The eleven keys the compose page reads, under these field names.
  jsonette::Json toJson() const;
};

// Raised when a file cannot be staged: name() is "CannotCopyFileToDestinationException" or
// "CountNotCreateDirectoryException" (so spelt), what() the system's reason.
class AttachmentFileException : public std::runtime_error {
 public:
  static constexpr const char* kCannotCopy = "CannotCopyFileToDestinationException";
  static constexpr const char* kCannotCreateDirectory = "CountNotCreateDirectoryException";

  AttachmentFileException(std::string name, const std::string& reason)
      : std::runtime_error(reason), name_(std::move(name)) {}
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// The PNG file at `path` as a data URL ("data:image/png;base64,..."); "" when it cannot be read.
std::string dataURLOfPNG(const std::string& path);

// The conversation view's tables of attachment icons.
class AttachmentIconProvider {
 public:
  // The key under which every provider has the generic file icon.
  static constexpr const char* kGenericIconKey = "genericIconURL";

  virtual ~AttachmentIconProvider() = default;
  // The icon key of a MIME type; "" when the type has none.
  virtual std::string iconKeyForMimeType(const std::string& mimeType) const = 0;
  // The icon of a key as a data URL ("data:image/png;base64,..."); nothing for an unknown key.
  virtual std::optional<std::string> encodedIconForKey(const std::string& key) const = 0;

  // The registered provider, or null.
  static std::shared_ptr<const AttachmentIconProvider> shared();
  // Null removes it.
  static void setShared(std::shared_ptr<const AttachmentIconProvider> provider);
};

}  // namespace kestrun

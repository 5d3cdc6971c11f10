// Preparing a file for sending: staging a copy, handing it to the core and describing it to the
// compose view.
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <utility>

#include "app/bridge/file_types.h"
#include "app/bridge/lib_kestrun.h"
#include "app/bridge/percent_escape.h"
#include "ui/kit/bundle.h"

namespace kestrun {

namespace fs = std::filesystem;

namespace {

// Shared by uploadsDirectory and uploadFile, so the path reported and the folder created stay the
// same.
constexpr char kUploadsFolder[] = "uploads";

std::mutex providerMutex;
std::shared_ptr<const AttachmentIconProvider> provider;  // guarded by providerMutex

// The bundle's generic file icon as a data URL; "" when the bundle lacks it.
std::string genericIcon() {
  std::shared_ptr<const kui::Bundle> bundle = kui::Bundle::main();
  std::optional<std::string> path =
      bundle ? bundle->pathForResource("generic-file-icon", "png") : std::nullopt;
  return path ? dataURLOfPNG(*path) : "";
}

// The icon key of the type and the icon of that key, the generic icon when it has none.
std::pair<std::string, std::string> iconOf(const std::string& mimeType) {
  // Holding this copy keeps the provider alive through the lookups below even if another thread
  // replaces it meanwhile; the mutex is not held during them.
  std::shared_ptr<const AttachmentIconProvider> icons = AttachmentIconProvider::shared();
  if (!icons) return {"", genericIcon()};
  std::string key = icons->iconKeyForMimeType(mimeType);
  std::optional<std::string> icon = icons->encodedIconForKey(key);
  // A key the provider has no icon for falls back to the generic icon, but the key itself is
  // returned unchanged.
  if (!icon) icon = icons->encodedIconForKey(AttachmentIconProvider::kGenericIconKey);
  return {std::move(key), icon.value_or("")};
}

std::string lastComponent(const std::string& path) { return fs::path(path).filename().string(); }

// A staging folder, removed with what is left in it when the upload has been prepared or given up.
class StagingFolder {
 public:
  StagingFolder() = default;
  explicit StagingFolder(fs::path path) : path_(std::move(path)) {}
  // An empty path marks a holder that owns no folder, as after a move. The error code overload
  // reports a failed removal without throwing, which a destructor must not do.
  ~StagingFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  // Empties the source, so its destructor leaves the folder to the new owner.
  StagingFolder(StagingFolder&& other) noexcept : path_(std::exchange(other.path_, fs::path())) {}
  StagingFolder& operator=(StagingFolder&& other) noexcept {
    // The folder held before passes to the other object and goes when that one is destroyed.
    std::swap(path_, other.path_);
    return *this;
  }

 private:
  fs::path path_;
};

// Copies the file into a new staging folder of `uploads` under its name with blanks made "_";
// returns the folder and the copy's path. A failure leaves no folder behind.
std::pair<StagingFolder, std::string> stageCopy(const std::string& path, const std::string& uploads) {
  std::string name = lastComponent(path);
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  // A fresh ID for each copy lets two files of the same name be staged side by side.
  const fs::path folder = fs::path(uploads) / LibKestrun::generateUniqueID();
  const fs::path destination = folder / name;
  std::error_code error;
  fs::create_directories(folder, error);
  // Takes ownership before the copy, so the throw below also removes a folder that was made but
  // holds no complete file.
  StagingFolder staging(folder);
  // Skipped after a failed create, so the first reason is the one reported; both failures raise
  // kCannotCopy.
  if (!error) fs::copy_file(path, destination, error);
  if (error) {
    throw AttachmentFileException(AttachmentFileException::kCannotCopy, path + ": " + error.message());
  }
  return {std::move(staging), destination.string()};
}

}  // namespace

std::string dataURLOfPNG(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return "";
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Base64 gives 4 characters for each started group of 3 bytes, and EVP_EncodeBlock adds a
  // terminating zero that its result does not count: 10 bytes need 4 * 4 + 1 = 17, and the
  // returned length is 16.
  std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  if (length < 0) return "";
  encoded.resize(static_cast<size_t>(length));
  return "data:image/png;base64," + encoded;
}

std::optional<std::string> Api::uploadsDirectory() {
  std::optional<std::string> caches = applicationCachesDirectory();
  if (!caches) return std::nullopt;
  return *caches + "/" + kUploadsFolder;
}

jsonette::Json AttachmentDescriptor::toJson() const {
  return jsonette::Json::object{
      {"attachmentID", attachmentID},
      {"attachmentLink", attachmentLink},
      {"attachmentFilename", attachmentFilename},
      {"displayFilename", displayFilename},
      {"filesize", static_cast<long long>(filesize)},
      {"fileMimeType", fileMimeType},
      {"lookupMimeMapping", lookupMimeMapping},
      {"attachmentSrc", attachmentSrc},
      {"encodedIcon", encodedIcon},
      {"filesizeWithFormat", filesizeWithFormat},
      {"isImageAttachment", isImageAttachment},
  };
}

std::shared_ptr<const AttachmentIconProvider> AttachmentIconProvider::shared() {
  std::lock_guard<std::mutex> lock(providerMutex);
  return provider;
}

void AttachmentIconProvider::setShared(std::shared_ptr<const AttachmentIconProvider> newProvider) {
  std::lock_guard<std::mutex> lock(providerMutex);
  provider = std::move(newProvider);
}

std::string LibKestrun::validateAndCreateFolderIfNeeded(const std::string& folderName) {
  const std::optional<std::string> caches = applicationCachesDirectory();
  if (!caches) {
    throw AttachmentFileException(AttachmentFileException::kCannotCreateDirectory, "no caches directory");
  }
  const std::string path = *caches + "/" + folderName;
  // Compares whole components, so "a..b" is accepted while "a/../b" is refused, although that one
  // would stay inside.
  for (const fs::path& part : fs::path(folderName)) {
    if (part == "..") {
      throw AttachmentFileException(AttachmentFileException::kCannotCreateDirectory,
                                    path + ": outside the caches directory");
    }
  }
  std::error_code error;
  // Any existing entry ends the call here, and a link counts as one even when its target is
  // missing. An error left by a missing path does not matter, as create_directories sets it anew.
  if (fs::exists(fs::symlink_status(path, error))) return path;
  fs::create_directories(path, error);
  if (error) {
    throw AttachmentFileException(AttachmentFileException::kCannotCreateDirectory,
                                  path + ": " + error.message());
  }
  return path;
}

AttachmentDescriptor LibKestrun::uploadFile(const std::string& path, const std::string& accountID,
                                            const std::string& emailID, bool shouldCopy) {
  const std::string uploads = validateAndCreateFolderIfNeeded(kUploadsFolder);
  // Declared outside the condition so that the copy outlives the hand-over to the core; whatever
  // is left of it goes on return or on a throw.
  StagingFolder staging;
  std::string file = path;
  if (shouldCopy) std::tie(staging, file) = stageCopy(path, uploads);

  AttachmentDescriptor descriptor;
  // Taken from the staged path, so a copied "my plan.pdf" is shown as "my_plan.pdf".
  descriptor.displayFilename = lastComponent(file);
  descriptor.attachmentID = generateUniqueID();
  // Read before the core takes the file away.
  const std::string type = typeOfFile(file);
  std::error_code error;
  const uintmax_t size = fs::file_size(file, error);
  // On failure file_size returns the largest uintmax_t, which must not reach the size text.
  descriptor.filesize = error ? 0 : size;
  descriptor.filesizeWithFormat = byteCountText(descriptor.filesize);
  descriptor.fileMimeType = mimeTypeFromFileURL(file);

  // The empty blocks become empty functions, so this method gets no word of how the upload ends.
  descriptor.attachmentSrc = sendAttachmentWithID(descriptor.attachmentID, file, descriptor.displayFilename,
                                                  emailID, accountID, {}, {});
  // Looked up with the ID just sent, so it has to follow the send.
  const std::string stored = pathForAttachmentForAccountWithID(accountID, emailID, descriptor.attachmentID);
  descriptor.attachmentLink = percentEscape(stored, kPathEscapes);
  descriptor.attachmentFilename = percentEscape(lastComponent(stored), kPathEscapes);
  std::tie(descriptor.lookupMimeMapping, descriptor.encodedIcon) = iconOf(descriptor.fileMimeType);
  // Judged by the type read from the file before the send, while fileMimeType comes from the
  // extension, so the two can disagree.
  descriptor.isImageAttachment = isImageAttachment(type);
  return descriptor;
}

std::string LibKestrun::mimeTypeFromFileURL(const std::string& fileURL) {
  return MimeTypeTable::system().typeForExtension(pathExtension(fileURL));
}

// The match is exact and case-sensitive: "image/jpeg" counts, "image/jpg" and "image/webp" do not.
bool LibKestrun::isImageAttachment(const std::string& typeIdentifier) {
  for (const char* image : {"image/png", "image/jpeg", "image/jp2", "image/tiff", "image/gif"}) {
    if (typeIdentifier == image) return true;
  }
  return false;
}

std::string LibKestrun::typeOfFile(const std::string& path) { return imageTypeOfFile(path); }

}  // namespace kestrun

#include "app/conversation/email_body_attachments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include "app/analytics/event_logger.h"
#include "app/bridge/caches_directory.h"
#include "app/bridge/lib_kestrun.h"
#include "app/bridge/value_helpers.h"
#include "app/controls/attachment_validator.h"
#include "app/controls/url_escaping.h"
#include "app/conversation/attachment_preview_window.h"
#include "ui/kit/alert.h"
#include "ui/kit/app_services.h"
#include "ui/kit/file_panel.h"
#include "ui/kit/log.h"
#include "ui/kit/main_queue.h"

namespace kestrun {

namespace {

constexpr char kSaveFailedMessage[] = "Unable to save this attachment";

// A file descriptor, closed when it goes unless close() has reported on it.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // A failed close may mean lost writes (on network file systems), so it counts as a failure.
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool copyContent(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    if (!writeAll(to, buffer, static_cast<size_t>(got))) return false;
  }
}

// A new file beside `destination`, made exclusively with the user's usual permissions (the umask
// applies); its path is set in `path`. Its name is short and of a fixed length, so that it fits
// wherever the destination's name does, however long that is.
FileDescriptor createBeside(const std::string& destination, std::string* path) {
  std::string::size_type slash = destination.rfind('/');
  std::string folder = slash == std::string::npos ? "." : destination.substr(0, slash);
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, ".kestrun-%08x%08x.part", random(), random());
    *path = folder + "/" + name;
    int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return FileDescriptor(fd);
  }
  return FileDescriptor(-1);
}

// Copies `source` to `destination`, replacing a file there only once the copy is whole: the bytes
// go to a new file beside it, which is then renamed over it. A failure leaves the destination as it
// was and no file behind, and answers the error number; 0 when saved. A replaced file's
// permissions are kept.
int replaceWithCopy(const std::string& source, const std::string& destination) {
  FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return errno;
  std::string temporary;
  FileDescriptor out = createBeside(destination, &temporary);
  if (!out.valid()) return errno;
  struct stat existing;
  bool ok = copyContent(in.get(), out.get());
  if (ok && ::stat(destination.c_str(), &existing) == 0) ok = ::fchmod(out.get(), existing.st_mode & 07777) == 0;
  ok = ok && ::fsync(out.get()) == 0;
  ok = out.close() && ok;
  ok = ok && ::rename(temporary.c_str(), destination.c_str()) == 0;
  if (ok) return 0;
  int error = errno;
  ::unlink(temporary.c_str());
  return error;
}

// Records where a downloaded file came from, as the desktop's origin attributes. The first refusal
// ends the marking and answers the error number; 0 when marked (or nothing was known to mark).
int markOrigin(const std::string& path, const std::string& emailID) {
  std::optional<Email> email = Api::emailWithID(emailID);
  if (!email) return 0;
  std::vector<std::pair<const char*, std::string>> attributes;
  if (std::optional<Contact> from = email->from()) {
    attributes.emplace_back("user.xdg.origin.email.from", from->formattedNameAndEmail());
  }
  attributes.emplace_back("user.xdg.origin.email.subject", email->emailSubject());
  for (const auto& [name, value] : attributes) {
    if (::setxattr(path.c_str(), name, value.data(), value.size(), 0) != 0) return errno;
  }
  return 0;
}

// The "download_size" of a progress report as a whole number, or nothing for any other text.
std::optional<std::string> downloadSize(const std::string& text) {
  std::optional<jsonette::Json> report = JSONObjectFromString(text);
  if (!report || !report->is_object()) return std::nullopt;
  const jsonette::Json& size = (*report)["download_size"];
  if (!size.is_number()) return std::nullopt;
  double bytes = std::trunc(size.number_value());
  // Beyond this no count of bytes is real, and the conversion would be undefined.
  if (!(std::fabs(bytes) < 9.0e18)) return std::nullopt;
  return std::to_string(static_cast<int64_t>(bytes));
}

using Download = void (*)(const std::string&, const std::string&, const std::string&, const std::string&, bool,
                          HttpTaskBlock, HttpTaskBlock, HttpTaskBlock, HttpTaskBlock);

EmailBodyAttachments::DownloadCall& testDownloadCall() {
  static EmailBodyAttachments::DownloadCall call;
  return call;
}

Download bridgeDownload(unsigned downloadType) {
  switch (downloadType) {
    case EmailBodyAttachments::kReceivedAttachment:
      return &LibKestrun::downloadAttachmentForAccountID;
    case EmailBodyAttachments::kSentAttachment:
      return &LibKestrun::downloadSentAttachmentForAccountID;
    case EmailBodyAttachments::kHarnvikAttachment:
      return &LibKestrun::downloadHarnvikAttachmentForAccountID;
    default:
      return nullptr;
  }
}

// Shows the save panel as a sheet of the page's window, or on its own when the page has none.
void runSavePanel(const std::shared_ptr<kui::SavePanel>& panel, BodyPage* page,
                  std::function<void(int64_t)> completion) {
  if (kui::Window* window = page ? page->window() : nullptr) {
    panel->beginSheetModalForWindow(*window, std::move(completion));
  } else {
    panel->begin(std::move(completion));
  }
}

void alertSaveFailed(BodyPage* page) {
  std::shared_ptr<kui::Alert> alert = kui::Alert::create();
  alert->setMessageText(kSaveFailedMessage);
  if (kui::Window* window = page ? page->window() : nullptr) {
    alert->beginSheetModalForWindow(*window, [](int64_t) {});
  } else {
    alert->runModal([](int64_t) {});
  }
}

}  // namespace

EmailBodyAttachments::EmailBodyAttachments() = default;

EmailBodyAttachments::~EmailBodyAttachments() = default;

std::optional<std::string> EmailBodyAttachments::cachePath(const std::string& accountID,
                                                            const std::string& emailID,
                                                            const std::string& attachmentID,
                                                            const std::string& fileName) {
  std::shared_ptr<const KTAttachmentValidator> validator = KTAttachmentValidator::shared();
  // The folder as the validator resolved it, links and all: the page's pictures load only from
  // under that folder's URL, so the paths the page gets must begin the same way.
  std::optional<std::string> folder =
      validator ? pathFromFileURL(validator->attachmentBaseURL()) : std::nullopt;
  const std::string tail = accountID + "/" + emailID + "/" + attachmentID + "/" + fileName;
  if (!folder) {
    KTAttachmentValidator::logRefusal(tail);
    return std::nullopt;
  }
  const std::string path = *folder + tail;
  // Checked before the path is: a name decoded to "a/b" or "..%2F.." would still be a path, and
  // one that may lie inside the folder, but not the file the page named.
  for (const std::string* component : {&accountID, &emailID, &attachmentID, &fileName}) {
    if (!isPlainFolderName(*component)) {
      KTAttachmentValidator::logRefusal(fileURLWithPath(path));
      return std::nullopt;
    }
  }
  if (!validator->isValidAttachmentURL(fileURLWithPath(path))) return std::nullopt;
  return path;
}

void EmailBodyAttachments::setDownloadCallForTesting(DownloadCall call) { testDownloadCall() = std::move(call); }

void EmailBodyAttachments::downloadAttachmentWithAccountID(std::shared_ptr<BodyPage> page,
                                                           const std::string& accountID,
                                                           const std::string& emailID,
                                                           const std::string& attachmentID,
                                                           const std::string& fileName, bool isImage,
                                                           unsigned downloadType) {
  if (!page) return;
  std::optional<std::string> path = cachePath(accountID, emailID, attachmentID, fileName);
  const Download download = bridgeDownload(downloadType);
  if (!path || !download) {
    // The page drew the card downloading as it asked: it ends, failed, as one the server lacks.
    page->callPageFunction("failedDownloadForAttachment", {attachmentID});
    return;
  }
  page->callPageFunction("updateDownloadState", {attachmentID, "0"});

  // Each block holds the page until it has run, and hands its work to the main queue once more, so
  // that no script call of a download runs inside another. The core drops its copies of the blocks
  // on its own thread, so they hold the page through a holder whose last release hands the page back
  // to the main queue: the view is never torn down off the main thread.
  std::shared_ptr<const std::shared_ptr<BodyPage>> held(
      new std::shared_ptr<BodyPage>(std::move(page)), [](const std::shared_ptr<BodyPage>* holder) {
        std::shared_ptr<const std::shared_ptr<BodyPage>> last(holder);
        kui::MainQueue::post([last] {});
      });
  auto later = [held](std::function<void(BodyPage&)> work) {
    return [held, work = std::move(work)](const std::string&) {
      kui::MainQueue::post([page = *held, work] { work(*page); });
    };
  };
  HttpTaskBlock success = later([attachmentID, emailID, path = *path](BodyPage& page) {
    if (int status = markOrigin(path, emailID); status != 0) {
      kui::Log::warning("Quarantine failed at path " + path + " with status " + std::to_string(status));
    }
    page.callPageFunction("finishDownloading", {attachmentID, path});
  });
  HttpTaskBlock failure = later([attachmentID](BodyPage& page) {
    page.callPageFunction("resetDownloadForAttachment", {attachmentID});
  });
  HttpTaskBlock missing = later([attachmentID](BodyPage& page) {
    page.callPageFunction("failedDownloadForAttachment", {attachmentID});
  });
  HttpTaskBlock progress = [held, attachmentID](const std::string& text) {
    kui::MainQueue::post([page = *held, attachmentID, text] {
      if (std::optional<std::string> size = downloadSize(text)) {
        page->callPageFunction("updateDownloadState", {attachmentID, *size});
      }
    });
  };
  if (const DownloadCall& call = testDownloadCall()) {
    call(downloadType, accountID, emailID, attachmentID, fileName, isImage, std::move(success), std::move(failure),
         std::move(missing), std::move(progress));
    return;
  }
  download(accountID, emailID, attachmentID, fileName, isImage, std::move(success), std::move(failure),
           std::move(missing), std::move(progress));
}

void EmailBodyAttachments::checkForDownloadedAttachmentsForAccountID(const std::shared_ptr<BodyPage>& page,
                                                                     const std::string& accountID,
                                                                     const std::string& emailID,
                                                                     const std::vector<std::string>& attachments) {
  if (!page) return;
  for (size_t i = 0; i + 1 < attachments.size(); i += 2) {
    const std::string& attachmentID = attachments[i];
    std::optional<std::string> fileName = percentUnescape(attachments[i + 1]);
    if (!fileName) {
      KTAttachmentValidator::logRefusal(attachments[i + 1]);
      continue;
    }
    std::optional<std::string> path = cachePath(accountID, emailID, attachmentID, *fileName);
    struct stat status;
    if (path && ::stat(path->c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        ::access(path->c_str(), R_OK) == 0) {
      page->callPageFunction("finishDownloading", {attachmentID, *path});
    }
  }
}

void EmailBodyAttachments::openFile(const std::string& accountID, const std::string& emailID,
                                    const std::string& attachmentID, const std::string& fileName) {
  std::optional<std::string> path = cachePath(accountID, emailID, attachmentID, fileName);
  if (path && !kui::AppServices::shared()->openFile(*path)) {
    kui::Log::warning("Could not open " + *path);
  }
}

void EmailBodyAttachments::save(std::shared_ptr<BodyPage> page, const std::string& accountID,
                                const std::string& emailID, const std::string& attachmentID,
                                const std::string& fileName) {
  std::optional<std::string> source = cachePath(accountID, emailID, attachmentID, fileName);
  if (!source) return;
  std::shared_ptr<kui::SavePanel> panel = kui::SavePanel::create();
  panel->setNameFieldStringValue(fileName);
  // The panel keeps the page: the alert of a failure goes to the window it shows in then.
  runSavePanel(panel, page.get(), [panel, page, source = *source](int64_t response) {
    std::optional<std::string> destination = panel->url();
    if (response != 1 || !destination) return;
    PVEventLogger::photoAttchmentSaved();
    if (int error = replaceWithCopy(source, *destination); error != 0) {
      kui::Log::warning("Could not save " + source + " to " + *destination + ": " + std::strerror(error));
      alertSaveFailed(page.get());
    }
  });
}

void EmailBodyAttachments::preview(const std::string& accountID, const std::string& emailID,
                                   const std::string& attachmentID, const std::string& fileName) {
  std::optional<std::string> path = cachePath(accountID, emailID, attachmentID, fileName);
  if (!path) return;
  if (!previewWindow_) previewWindow_ = std::make_shared<AttachmentPreviewWindow>();
  previewWindow_->toggle(*path);
}

void EmailBodyAttachments::decideDestination(std::shared_ptr<BodyPage> page, uint64_t downloadID,
                                             const std::string& suggestedFilename,
                                             std::function<void(std::optional<std::string>)> answer) {
  std::shared_ptr<kui::SavePanel> panel = kui::SavePanel::create();
  panel->setNameFieldStringValue(suggestedFilename);
  runSavePanel(panel, page.get(),
               [panel, page, downloadID, cancelled = cancelledDownloads_,
                answer = std::move(answer)](int64_t response) {
                 std::optional<std::string> destination = panel->url();
                 if (response == 0 || !destination) {
                   cancelled->insert(downloadID);
                   answer(std::nullopt);
                   return;
                 }
                 PVEventLogger::photoAttchmentSaved();
                 answer(destination);
               });
}

void EmailBodyAttachments::didFail(uint64_t downloadID, const kui::Error& error) {
  if (cancelledDownloads_->erase(downloadID) != 0) {
    kui::Log::info("Download cancelled: " + error.description());
    return;
  }
  kui::Log::error("Failed to download: " + error.description());
}

}  // namespace kestrun

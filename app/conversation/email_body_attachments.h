// EmailBodyAttachments: the attachment half of a body web view. The page's script draws the
// e-mail's attachments and asks, through kestrun:// requests that the view reads, for each to be
// downloaded, found in the cache, opened, saved or previewed; this class does the work and keeps
// the page's picture of each attachment up to date through its script functions:
//
//   updateDownloadState(id, "0")          a download starts
//   updateDownloadState(id, "<bytes>")    the core reports progress
//   finishDownloading(id, path)           the file is in the cache (downloaded, or found by a check)
//   failedDownloadForAttachment(id)       the server has no such attachment
//   resetDownloadForAttachment(id)        the download failed
//
// Cached attachments lie at "<caches>/Attachments/<account>/<e-mail>/<attachment>/<file name>",
// the folder's path as the validator resolved it (symbolic links followed), which the page's
// pictures are loaded from.
// Every request is refused, with nothing done but the validator's log line (and, for a download,
// the page told that it failed), unless each of the three ids and the decoded file name is one path
// component (not empty, "." or "..", no "/") and the shared KTAttachmentValidator accepts the
// path's file URL as an attachment. The file names handed in are decoded already, except in a
// check's pairs, which carry them percent-encoded.
//
// A downloaded file is marked with where it came from (the sender and subject of the e-mail, as
// the desktop's extended attributes "user.xdg.origin.email.from" and ".subject"); the marking is
// best effort: a file system that refuses it logs a warning and the page is told all the same.
//
// The engine's own downloads (a link the page's user saves through the context menu) go to a save
// panel; the chosen path is their destination, an existing file there replaced.
//
// Ownership: one per body web view, held by it. The page is passed to each call; download blocks
// hold it strongly until they have run, so their calls reach whatever the page shows then. The
// preview window belongs to this object and closes with it.
// Threads: main thread only; the bridge's download blocks are delivered there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/bridge/conversions.h"
#include "app/conversation/body_page.h"
#include "ui/kit/error.h"

namespace kestrun {

class AttachmentPreviewWindow;

class EmailBodyAttachments {
 public:
  // Which bridge operation downloads the attachment.
  enum DownloadType : unsigned {
    kReceivedAttachment = 1,  // "attachment_download": an attachment of a received e-mail
    kSentAttachment = 2,      // "s3_download": an attachment of a sent e-mail
    kHarnvikAttachment = 3,   // "harnvik_download": a file of the Harnvik file service
  };

  EmailBodyAttachments();
  ~EmailBodyAttachments();
  EmailBodyAttachments(const EmailBodyAttachments&) = delete;
  EmailBodyAttachments& operator=(const EmailBodyAttachments&) = delete;

  // What a download asks of the bridge: the operation of its type, with the ids, the decoded file
  // name, the picture flag and the four blocks (success, failure, missing, progress).
  using DownloadCall = std::function<void(unsigned downloadType, const std::string& accountID,
                                          const std::string& emailID, const std::string& attachmentID,
                                          const std::string& fileName, bool isImage, HttpTaskBlock success,
                                          HttpTaskBlock failure, HttpTaskBlock missing, HttpTaskBlock progress)>;
  // Puts `call` in the bridge's place for every instance, so that a test sees what downloads ask
  // for; none puts the bridge back. Main thread.
  static void setDownloadCallForTesting(DownloadCall call);

  // Tells the page the download started, then downloads the attachment through the bridge
  // operation of `downloadType`; the page hears of progress and of exactly one end. `fileName` is
  // decoded. A refused request, or another download type, downloads nothing and ends at once:
  // the page hears failedDownloadForAttachment. No page does nothing.
  void downloadAttachmentWithAccountID(std::shared_ptr<BodyPage> page, const std::string& accountID,
                                       const std::string& emailID, const std::string& attachmentID,
                                       const std::string& fileName, bool isImage, unsigned downloadType);

  // `attachments` alternates attachment id and percent-encoded file name; for each pair, in order,
  // whose file is in the cache and readable, the page gets finishDownloading. A refused pair is
  // skipped (and logged); a last id without its name is ignored.
  void checkForDownloadedAttachmentsForAccountID(const std::shared_ptr<BodyPage>& page,
                                                 const std::string& accountID, const std::string& emailID,
                                                 const std::vector<std::string>& attachments);

  // Opens the cached file with the desktop's default program for it (whether or not it is there).
  void openFile(const std::string& accountID, const std::string& emailID, const std::string& attachmentID,
                const std::string& fileName);

  // Offers a save panel (a sheet of the page's window) proposing the file name; once confirmed,
  // copies the cached file there, replacing a file in its place only when the copy is complete.
  // A failure leaves the destination as it was and alerts "Unable to save this attachment" once.
  void save(std::shared_ptr<BodyPage> page, const std::string& accountID, const std::string& emailID,
            const std::string& attachmentID, const std::string& fileName);

  // Shows the cached file in the preview window, or hides the window when it is showing.
  void preview(const std::string& accountID, const std::string& emailID, const std::string& attachmentID,
               const std::string& fileName);

  // The engine's own download `downloadID`: asks where to save `suggestedFilename` with a save
  // panel and answers the chosen path (an existing file there may be replaced), or nothing, which
  // cancels the download. The answer may come after this returns.
  void decideDestination(std::shared_ptr<BodyPage> page, uint64_t downloadID,
                         const std::string& suggestedFilename,
                         std::function<void(std::optional<std::string> destination)> answer);
  // The engine's download ended without its file: logs "Download cancelled: <description>" when
  // the user cancelled its save panel (the engine reports the cancel as a failure), else the
  // error "Failed to download: <description>".
  void didFail(uint64_t downloadID, const kui::Error& error);

  // The preview window, made at the first preview; null before.
  const std::shared_ptr<AttachmentPreviewWindow>& previewWindow() const { return previewWindow_; }

  // The cache path of an attachment, or nothing (logged) when a component or the path is refused.
  static std::optional<std::string> cachePath(const std::string& accountID, const std::string& emailID,
                                              const std::string& attachmentID, const std::string& fileName);

 private:
  std::shared_ptr<AttachmentPreviewWindow> previewWindow_;
  // The engine's downloads whose save panel the user cancelled, until their failure arrives; shared
  // with the panels' completions, which may outlive this object.
  std::shared_ptr<std::set<uint64_t>> cancelledDownloads_ = std::make_shared<std::set<uint64_t>>();
};

}  // namespace kestrun

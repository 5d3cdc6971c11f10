// The names the UI process and the web process extension share for a page's local files
// (local_files.h): both sides include this, so a name changed on one side changes on the other; a
// name the two sides spelled apart would leave every page without its local files. No WebKit header
// here: the extension builds against the engine's web process library, the UI process against its
// UI library.
#pragma once

namespace kui::gtk {

// The scheme the extension routes local files to.
inline constexpr char kLocalFileScheme[] = "kui-file";
// The probe's message, which only the extension answers.
inline constexpr char kLocalFilesProbe[] = "kui-local-files";
// The message by which the view tells its page that it loads a local document: the page's next
// request for its own address is its document, which the view's navigation policy decides.
inline constexpr char kLocalFileMainDocument[] = "kui-local-main-document";
// The message by which the extension tells of a web address redirected to a local file, which it
// stopped (the file's address its parameter).
inline constexpr char kLocalFileRedirected[] = "kui-local-file-redirected";

}  // namespace kui::gtk

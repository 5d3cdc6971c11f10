// The program's web view (web_view.h) over a WebKitWebView:
//
// - The page's own scripts never run unless the configuration enables them: script markup is off
//   ("enable-javascript-markup"), so the body's <script>, onerror= and javascript: links are gone
//   before they can run, while our user scripts and evaluations run in their worlds. Message
//   handlers are registered for their world only, so a page's own world cannot reach them
//   (window.webkit is not there).
// - Every navigation goes to the delegate's decidePolicyForNavigationAction with its URL, whether
//   it is the main frame's, the user-gesture flag, the modifier keys (Ctrl as command) and its
//   type; an ignored navigation does not happen. WebKit does not say which frame navigates (the
//   frame name it gives is a new window's target), so a frame is told by how it navigates: one the
//   page makes by itself (type "other", no gesture, no redirect), an inner frame's load among them,
//   is the main frame's only as the view's own load (the first navigation to the address of its
//   last load, before that load starts); the user's (a click, a form sent), the history's, a
//   reload's and a redirect's are the main frame's; one into a new window is not. So an inner
//   frame passes as the main frame when the user clicks a link (or sends a form) that names it
//   as its target, or once the delegate has let it load something that the user clicks in, or
//   that reloads or redirects. A main frame's navigation by itself (a meta refresh to another
//   address) comes as an inner frame's. That holds where the page's scripts do not run: where
//   they do (a provider's sign-in pages), a script moves the main frame by itself, so there every
//   navigation but one into a new window is the main frame's.
// - A scheme with a handler is served by it through the shared context (web_engine.h).
// - Sub-resources load only as the rules allow: a content-rule list (content_rules.h) compiled by
//   WebKitUserContentFilterStore; until the first list is in place (nothing allowed) and while a
//   new one compiles, loads wait, so that no page loads unfiltered. A local file is read by the
//   view's kui-file: scheme, where its path leads decided (local_files.h); the rules in force list
//   local folders only once the page's web process has answered that the extension routing them
//   runs there (asked when the view is made and after its process ended; loads of rules with local
//   folders wait for the answer). A process that does not answer loads no local file, logged.
//   A web address redirected to a local file loads nothing (local_files.h), logged. No frame goes
//   to a local document (file: or kui-file:) but the one the view's last load named (its base
//   address for loadHTML), whatever the delegate answers; another is ignored, logged.
// - Downloads ask the download delegate for their destination and wait for its answer (none, or
//   the view gone, cancels; a path may replace a file), then report progress and their end or
//   failure.
// - User style sheets are WebKit's user-level sheets: the page's own rules of the same weight win.
// - The context menu holds what the delegate's filter keeps of the default items, by their tags;
//   its Copy, Cut and Paste perform those editing actions as the keys do (delegate first).
// - print() opens the print dialog (WebKitPrintOperation), modal to the view's window or, off
//   screen, to the key window, with the settings the user chose last; it returns when the user
//   closes it, the view kept alive until then. With a print destination (WebView::
//   setPrintDestination) it prints at once, with those settings, through GTK's file printer into
//   that PDF file. `finished` is posted to the main queue when nothing is to print, else when the
//   operation has finished (after a failure too, which is logged). The view holds the operation
//   until then.
// - A view made with a related view shares its web process, and holds the related view only
//   while it is made (WebView::Configuration::relatedView); an ephemeral one has a network
//   session of its own, dropped with it. Either session accepts the certificates allowed for their
//   hosts when the view is made (web_certificate_allowances.h).
// - contentHeight() is the document's height, reported by a script of the view's own world and
//   told to the delegate as it changes.
// - The view takes first responder (the canvas gives it GTK's focus) and performs the editing
//   actions copy, cut, paste, selectAll, undo and redo, each offered to the delegate first.
// - An editable page also takes the keys the kit hands it (interpretKeyEvents: a key that reached
//   the kit before the page had GTK's focus, and every key the canvas held after any press on the
//   page, not only the press that focused it): typed text goes in at the page's caret, and
//   the deletions, Return and the caret's moves of the key bindings run as the engine's editing
//   commands of the same name (deleteBackward as "DeleteBackward"), in order with the keys the page
//   gets itself. Every other command (Tab's insertTab, Escape's cancelOperation) goes up the
//   responder chain. Keys handed over this way skip the engine's input method and the page's own
//   key listeners: a dead key or a composed sequence handed over types nothing, and the page hears
//   no keydown for it.
// - whenPressHandled tells when the page has handled a press: a script of the view's own world, in
//   every frame, reports each real mousedown with its point in the window's surface, and the
//   engine has put the caret where the press put it before it reads anything sent after that
//   report. The canvas holds the keys typed meanwhile (window_canvas.h). A press that raises no
//   mousedown (on the page's scroll bar) is never reported; whenPageAnswers then tells how the
//   page is getting on with the pointer's input.
// - whenKeysHandled waits for the keys GTK gave the widget. The engine sends them to the page one
//   at a time, each once the page has answered the one before, while a script evaluation or a
//   message goes at once: without the wait, a read of the page made right after the last keys
//   (an editor's window closed by a click) could overtake them and miss their letters.
//     given: each key press GTK delivers to the widget (a controller of the widget's own, ahead of
//       the engine's) adds one key in flight. A key the page declines comes through the widget
//       again, the same event, on its way to the window: a press seen before adds none.
//     handled: a script of the view's own world, in every frame, reports each real keydown as the
//       page's listeners get it; the engine has put the key's text in before it reads anything
//       sent after that report. Each report takes one key off (never below none).
//     caught up: work waits for the keys in flight as it is asked for (at once when there are
//       none), and runs, in order, once the page has reported them: keys given after it do not
//       hold it up. A page that keeps reporting is waited for however slow it is (a loaded
//       machine, a page starved for seconds between two keys): work that read it earlier would
//       miss the letters typed last.
//     asked: kKeysHandledBound after the first waiting work or the last report without another,
//       the view asks the page (a script of its own world, in the main frame) how many presses
//       and releases it has heard since it last asked, and asks again as each answer comes. A
//       report ends the questions (the page is taking keys) and the bound starts over from it.
//       Two answers in a row with no report since their question and no key heard end the wait:
//       the keys in flight are taken as handled (logged), so that a key the page never reports
//       (one the input method keeps) delays it only that once. Why two: a script reaches the
//       page's process after the input the engine sent before it, and the engine sends an event
//       (a press or a release) only once the page has answered the one before. A quiet answer
//       proves the event the page held when asked is done, but on that event's answer, which the
//       page gave ahead of the script's, the engine may have sent the next; the second question
//       goes after that one, so a second quiet answer proves it was none the page will report.
//       Releases, which are not reported, count as heard: a release between two presses (the
//       usual typing) would otherwise pass for that unreported next event and let the press
//       behind it be cut off. What the page does not hear at all (two events in a row that the
//       input method keeps, a subframe's releases) can still hide a key behind it: its late
//       report then takes off a key given after it. The keys a quiet page did not hear are
//       forgotten: no report of theirs will come, and counting on one would make each later
//       report pay for the one before it. A page that does not answer (its process hung) is
//       waited for kKeysHungBound per question, then its keys are taken as handled as well, and
//       written off, not forgotten: their late reports take no key given after them off. A page
//       load committing or the web process ending drops the keys in flight and the question out,
//       and catches up at once.
//   Keys the canvas holds for a press not yet reported (window_canvas.h) are not in flight, and not
//   waited for: work run while the canvas holds them (a window closed right after a press in its
//   page) reads the page without them.
//   The keys the kit hands over (insertText, doCommandBySelector) are no keys in flight: they go
//   to the page as editing commands, in order with the evaluations and messages sent after them.
//
// The WebKitWebView lies over the view's frame in the canvas of its window (native_child.h). Where
// no canvas places it (the view is in no window, or the canvas has not placed it yet) it still has
// the view's size, so that a page loaded before the view is shown lays itself out as it will show;
// without one the engine lays the page out 0 pixels wide, every word on a line of its own.
//
// Threads: main thread only.
#pragma once

#include <webkit/webkit.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/gtk/gobject_ref.h"
#include "ui/kit/gtk/handed_back.h"
#include "ui/kit/gtk/native_child.h"
#include "ui/kit/web_view.h"

namespace kui::gtk {

class GtkWebView : public WebView {
 public:
  // The world of the view's own scripts (they report the content height, presses and keys). One
  // for the three: the engine makes every world that runs a script a global object of its own in
  // each page as it loads, some milliseconds of the web process per world and page, and related
  // views' pages share that process and wait on it.
  static constexpr const char* kWorld = "kui";
  // How long, in milliseconds, whenKeysHandled waits for the page's next report of a key before it
  // asks the page whether it is still taking keys.
  static constexpr guint kKeysHandledBound = 500;
  // How long, in milliseconds, it waits for the page's answer to that question (or a report) before
  // it takes the page for hung.
  static constexpr guint kKeysHungBound = 10000;

  // The factory WebView::make uses in the program.
  static std::shared_ptr<WebView> make(const Configuration& configuration);
  ~GtkWebView() override;

  WebKitWebView* webView() const { return WEBKIT_WEB_VIEW(widget_.get()); }
  std::unique_ptr<NativeChild> makeNativeChild(GtkWidget* canvas);

  void loadHTML(const std::string& html, const std::string& baseURL) override;
  void loadURL(const std::string& url) override;
  void stopLoading() override;
  bool isLoading() const override;
  void evaluate(const std::string& script, const std::string& world,
                std::function<void(const WebResult&)> callback) override;
  void addUserScript(const UserScript& script) override;
  void removeAllUserScripts() override;
  void addUserStyleSheet(const UserStyleSheet& sheet) override;
  void removeAllUserStyleSheets() override;
  void addMessageHandler(const std::string& name, const std::string& world,
                         std::function<void(const jsonette::Json& body)> handler) override;
  void removeMessageHandler(const std::string& name, const std::string& world) override;
  void registerSchemeHandler(const std::string& scheme,
                             std::function<SchemeResponse(const std::string& url)> handler) override;
  void setSubresourceRules(const SubresourceRules& rules) override;
  void startDownload(const std::string& url) override;
  using WebView::print;
  void print(std::function<void()> finished) override;
  double contentHeight() const override { return contentHeight_; }
  void whenKeysHandled(std::function<void()> then) override;

  void resizeSubviewsWithOldSize(Size oldSize) override;
  bool acceptsFirstResponder() const override { return true; }
  bool respondsTo(const std::string& action) const override;
  bool perform(const std::string& action, Responder* sender) override;
  void insertText(const std::string& text) override;
  bool doCommandBySelector(const std::string& command) override;
  // Runs `handled` each time the page reports a press it has handled, with the point pressed in
  // the window's surface, until another listener replaces it; answers the listener's number for
  // forgetPressListener.
  uint64_t whenPressHandled(std::function<void(Point)> handled);
  // Forgets the listener of that number, unless another has replaced it already.
  void forgetPressListener(uint64_t listener);
  // Runs `answered` once the page's process has handled the input the engine had sent it when this
  // was called and has passed its next rendering update, with the number of the pointer's events
  // the page's main frame has handled since it last answered (a subframe's are not counted). The
  // engine sends a page the next event once the page has acknowledged the one before, at such an
  // update: an answer of none, and the one after it, tell the caller the engine had no more to
  // send (window_canvas.h). Answers 0 where the call fails (the page went, its process ended, or
  // its document has not the view's scripts); a page that draws no updates (one not shown) does
  // not answer. The page's main thread answers: a busy page answers late.
  void whenPageAnswers(std::function<void(int)> answered);

  // The engine's calls (web_engine.h): a request of a scheme (false when no handler answers it), a
  // local file's request and a download of this view.
  bool answerScheme(WebKitURISchemeRequest* request);
  void answerLocalFile(WebKitURISchemeRequest* request);
  void downloadStarted(WebKitDownload* download);

 private:
  // The records of its message handlers, downloads and prints (gtk_web_view_parts.h).
  struct MessageHandler;
  struct Download;
  struct PrintJob;

  // Whether the page's web process runs the extension that routes its local files.
  enum class Router { kAsking, kRuns, kMissing };

  explicit GtkWebView(const Configuration& configuration);
  void setUp();
  // Runs `load` once the rules are in place.
  void whenRulesReady(std::function<void()> load);
  // Tells the page, before the view loads `url`, that a local document is its own.
  void willLoad(const std::string& url);
  void startWaitingLoads();
  // Asks the page's web process whether the extension runs there.
  void probeRouter();
  // The rules asked for, without local folders unless the router runs.
  SubresourceRules rulesInForce() const;
  // Compiles the rules in force and puts them in place.
  void applyRules();
  // Runs `script` in the view's own world; `answered` gets the number it returns, or 0 when the
  // call failed (the page or its process gone, the view going) or returned no number.
  void askPage(const char* script, std::function<void(int)> answered);
  // Adds the scripts of the view's own world (height, presses, keys), which no page's scripts
  // replace.
  void addOwnScripts();
  // The page reported a key.
  void keyReported();
  // Runs the work whose keys the page has all handled, and bounds the wait of the rest.
  void runCaughtUpWork();
  void restartKeysBound();
  // Asks the page how many key events it has heard since it was last asked, bounded by
  // kKeysHungBound.
  void probeKeys();
  void keysProbeAnswered(uint64_t probe, int heard);
  // Takes the keys in flight as handled, logged with `why`, and runs the work waiting for them;
  // their late reports, when they may come, take no key given after them off.
  void writeOffKeys(const std::string& why, bool reportsMayCome);
  uint64_t keysInFlight() const { return keysCounted_ - keysTakenOff_; }
  void forgetKeysInFlight();
  static gboolean keyGiven(GtkEventControllerKey* controller, guint keyval, guint keycode,
                           GdkModifierType state, GtkWebView* self);
  static gboolean onKeysHandledBound(gpointer self);
  // Prints without the dialog into the PDF file at `path`; false, printing nothing, when the path
  // names no file.
  static bool printToFile(WebKitPrintOperation* operation, const std::string& path);
  // Ends the job of an operation that will not print: its `finished` runs.
  void endUnprintedJob(WebKitPrintOperation* operation);

  static gboolean decidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               GtkWebView* self);
  static void loadChanged(WebKitWebView* view, WebKitLoadEvent event, GtkWebView* self);
  static gboolean loadFailed(WebKitWebView* view, WebKitLoadEvent event, const char* uri, GError* error,
                             GtkWebView* self);
  static void webProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, GtkWebView* self);
  static void resourceLoadStarted(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request,
                                  GtkWebView* self);
  static gboolean contextMenu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                              GtkWebView* self);
  static void messageReceived(WebKitUserContentManager* manager, JSCValue* value, gpointer handler);
  // A message of the web process extension (local_files.h).
  static gboolean messageFromPage(WebKitWebView* view, WebKitUserMessage* message, GtkWebView* self);

  GObjectRef<GtkWidget> widget_;
  GObjectRef<WebKitUserContentManager> content_;
  GObjectRef<WebKitNetworkSession> ephemeralSession_;
  GObjectRef<GCancellable> cancellable_;  // cancelled when the view goes
  Signals signals_;
  std::map<std::pair<std::string, std::string>, std::unique_ptr<MessageHandler>> handlers_;  // (name, world)
  std::map<std::string, std::function<SchemeResponse(const std::string&)>> schemes_;
  SubresourceRules rules_;  // as asked for
  std::string loadedURL_;   // the address of the view's last load: the only local document it shows
  bool ownLoadPending_ = false;  // that load is asked for and its main frame has not started it
  Router router_ = Router::kAsking;
  uint64_t probe_ = 0;  // the number of the latest probe, whose reply alone sets router_
  std::string rulesJson_;
  BoxedRef<WebKitUserContentFilter, webkit_user_content_filter_ref, webkit_user_content_filter_unref> filter_;
  bool rulesReady_ = false;
  std::vector<std::function<void()>> waitingLoads_;
  std::vector<std::unique_ptr<Download>> downloads_;
  uint64_t nextDownloadId_ = 1;
  std::vector<std::unique_ptr<PrintJob>> printJobs_;
  double contentHeight_ = 0;
  std::function<void(Point)> pressHandled_;
  uint64_t pressListener_ = 0;
  // Keys given to the widget, and those of them the page reported or the bound wrote off: the
  // difference is in flight.
  uint64_t keysCounted_ = 0;
  uint64_t keysTakenOff_ = 0;
  // The presses given lately: those that come again were declined by the page. A declined key
  // comes back once the page has answered it; one that comes back later than these counts again,
  // and costs one wait its bound.
  HandedBack<> keysGiven_;
  struct KeysWait {
    uint64_t until;  // runs once keysTakenOff_ has reached this
    std::function<void()> then;
  };
  std::deque<KeysWait> keysHandled_;  // the work waiting for keys, oldest first
  guint keysBound_ = 0;               // the source of the bound while work waits, or of a question's
  gint64 keysWaitStarted_ = 0;        // when the first waiting work came (monotonic µs)
  uint64_t keysWrittenOff_ = 0;       // taken as handled by the bound, their reports still to come
  uint64_t keysProbes_ = 0;           // the questions asked so far
  uint64_t keysProbe_ = 0;            // the number of the question out, whose answer alone counts; 0: none
  int keysQuietAnswers_ = 0;          // answers in a row with no report since their question nor key heard
};

}  // namespace kui::gtk

// The headless web view: it loads nothing and runs no script, but records what the application
// asks of it and lets a test play the page and the web engine:
//
//   loads()                 the pages loaded, in order; finishLoad() ends the last one, running
//                           the user scripts (scriptsRun()) and telling the delegate
//   evaluations()           the scripts evaluated, with their world; answerEvaluation() answers one
//   postMessage()           posts a message as a script of a world would; false when no handler of
//                           that name listens in that world (the page's own world cannot reach the
//                           application's handlers)
//   terminateWebProcess()   the page's process ends; the delegate hears it
//   navigate()              a navigation the page makes, offered to the delegate
//   requestScheme()         a request of a scheme with a handler, answered by it
//   wouldLoadSubresource()  whether the sub-resource rules let a URL load
//   contextMenu()           the delegate's filter applied to a default menu
//   editing commands        copy, cut, paste, selectAll, undo and redo performed through the
//                           responder chain go to the delegate first; editingCommands() lists
//                           those the view performed itself
//   setContentHeight()      the page's height changes; the delegate hears it
//   printCount()            the prints asked for; finishPrint() ends the oldest one still
//                           printing, running its `finished`
//   downloads               startDownload asks the download delegate for a destination, and
//                           lists the download once it is answered with one (downloads());
//                           progressDownload, finishDownload and failDownload play the rest
//
// Views made by the headless factory are listed by the headless factory (madeWebViews()), so a test can
// reach the web views the application made. Threads: main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/kit/web_view.h"

namespace kui {

class RecordingWebView : public WebView {
 public:
  struct Load {
    std::string html;
    std::string baseURL;
    std::string url;  // for loadURL
  };
  struct Evaluation {
    std::string script;
    std::string world;
    bool answered = false;
  };

  static std::shared_ptr<RecordingWebView> create(const Configuration& configuration);

  // What the application asked.
  const std::vector<Load>& loads() const { return loads_; }
  const std::vector<Evaluation>& evaluations() const { return evaluations_; }
  const std::vector<UserScript>& userScripts() const { return userScripts_; }
  const std::vector<UserStyleSheet>& userStyleSheets() const { return userStyleSheets_; }
  // The user scripts run by the pages that finished loading, in the order they ran.
  const std::vector<UserScript>& scriptsRun() const { return scriptsRun_; }
  const SubresourceRules& subresourceRules() const { return rules_; }
  int printCount() const { return prints_; }
  // The prints asked for that have not ended.
  size_t printsInProgress() const { return printing_.size(); }
  const std::vector<WebDownload>& downloads() const { return downloads_; }
  const std::vector<std::string>& editingCommands() const { return editingCommands_; }

  // Playing the page and the engine.
  void finishLoad(bool mainFrame = true);
  void failLoad(const Error& error);
  void terminateWebProcess();
  // False when the evaluation does not exist or was answered already.
  bool answerEvaluation(size_t index, const WebResult& result);
  bool postMessage(const std::string& name, const std::string& world, const jsonette::Json& body);
  NavigationPolicy navigate(const NavigationAction& action);
  std::optional<SchemeResponse> requestScheme(const std::string& url);
  bool wouldLoadSubresource(const std::string& url) const { return rules_.allows(url); }
  std::vector<ContextMenuItem> contextMenu(const std::vector<ContextMenuItem>& defaults);
  void setContentHeight(double height);
  // False when no print is in progress.
  bool finishPrint();
  void receiveResponse(const WebResponse& response);
  void progressDownload(uint64_t id, int64_t received, int64_t expected);
  void finishDownload(uint64_t id);
  void failDownload(uint64_t id, const Error& error);

  // WebView.
  void loadHTML(const std::string& html, const std::string& baseURL) override;
  void loadURL(const std::string& url) override;
  void stopLoading() override { loading_ = false; }
  bool isLoading() const override { return loading_; }
  void evaluate(const std::string& script, const std::string& world,
                std::function<void(const WebResult&)> callback) override;
  void addUserScript(const UserScript& script) override { userScripts_.push_back(script); }
  void removeAllUserScripts() override { userScripts_.clear(); }
  void addUserStyleSheet(const UserStyleSheet& sheet) override { userStyleSheets_.push_back(sheet); }
  void removeAllUserStyleSheets() override { userStyleSheets_.clear(); }
  void addMessageHandler(const std::string& name, const std::string& world,
                         std::function<void(const jsonette::Json&)> handler) override;
  void removeMessageHandler(const std::string& name, const std::string& world) override;
  void registerSchemeHandler(const std::string& scheme,
                             std::function<SchemeResponse(const std::string&)> handler) override;
  void setSubresourceRules(const SubresourceRules& rules) override { rules_ = rules; }
  void startDownload(const std::string& url) override;
  using WebView::print;
  void print(std::function<void()> finished) override;
  double contentHeight() const override { return contentHeight_; }
  // Takes the keyboard, as the engine's view does (the page's editor types only while it has it).
  bool acceptsFirstResponder() const override { return true; }
  bool respondsTo(const std::string& action) const override;
  bool perform(const std::string& action, Responder* sender) override;

 protected:
  explicit RecordingWebView(Configuration configuration) : WebView(std::move(configuration)) {}

 private:
  WebDownload* download(uint64_t id);
  void startLoad();

  std::vector<Load> loads_;
  bool loading_ = false;
  std::vector<Evaluation> evaluations_;
  std::vector<std::function<void(const WebResult&)>> callbacks_;
  std::vector<UserScript> userScripts_;
  std::vector<UserScript> scriptsRun_;
  std::vector<UserStyleSheet> userStyleSheets_;
  std::map<std::pair<std::string, std::string>, std::function<void(const jsonette::Json&)>> handlers_;
  std::map<std::string, std::function<SchemeResponse(const std::string&)>> schemes_;
  SubresourceRules rules_;
  int prints_ = 0;
  std::vector<std::function<void()>> printing_;  // the `finished` of each print in progress, oldest first
  double contentHeight_ = 0;
  std::vector<WebDownload> downloads_;
  uint64_t nextDownload_ = 1;
  std::vector<std::string> editingCommands_;
};

// The web views the headless factory made, oldest first (those still alive).
std::vector<std::shared_ptr<RecordingWebView>> madeWebViews();

}  // namespace kui

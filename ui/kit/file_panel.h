// The panels in which the user picks files: SavePanel asks where to save one file, OpenPanel which
// files (or folders) to open. Both are shown by the presenter (internal/presenter.h), application-modal
// (begin) or as a sheet of a window (beginSheetModalForWindow), and answer once through the
// completion: kModalResponseOK (1) with the chosen files set on the panel, or
// kModalResponseCancel (0). Files are absolute paths.
//
// Ownership: made with create() and held by the presenter while shown. Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kui {

class Window;

class SavePanel : public std::enable_shared_from_this<SavePanel> {
 public:
  static std::shared_ptr<SavePanel> create();
  virtual ~SavePanel() = default;

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  const std::string& message() const { return message_; }
  void setMessage(std::string message) { message_ = std::move(message); }
  const std::string& prompt() const { return prompt_; }
  void setPrompt(std::string prompt) { prompt_ = std::move(prompt); }
  // The folder shown first.
  const std::string& directory() const { return directory_; }
  void setDirectory(std::string path) { directory_ = std::move(path); }
  // The file name offered (save panels).
  const std::string& nameFieldStringValue() const { return name_; }
  void setNameFieldStringValue(std::string name) { name_ = std::move(name); }
  // File name extensions that may be chosen; empty allows any.
  const std::vector<std::string>& allowedFileTypes() const { return allowedTypes_; }
  void setAllowedFileTypes(std::vector<std::string> types) { allowedTypes_ = std::move(types); }
  bool canCreateDirectories() const { return canCreateDirectories_; }
  void setCanCreateDirectories(bool can) { canCreateDirectories_ = can; }

  // The file chosen, after an OK answer.
  std::optional<std::string> url() const {
    return urls_.empty() ? std::nullopt : std::optional(urls_.front());
  }
  const std::vector<std::string>& urls() const { return urls_; }
  // Set by the presenter before it answers OK.
  void setChosenURLs(std::vector<std::string> paths) { urls_ = std::move(paths); }

  virtual void begin(std::function<void(int64_t response)> completion);
  virtual void beginSheetModalForWindow(Window& window, std::function<void(int64_t response)> completion);

 protected:
  SavePanel() = default;

 private:
  std::string title_;
  std::string message_;
  std::string prompt_;
  std::string directory_;
  std::string name_;
  std::vector<std::string> allowedTypes_;
  bool canCreateDirectories_ = true;
  std::vector<std::string> urls_;
};

class OpenPanel : public SavePanel {
 public:
  static std::shared_ptr<OpenPanel> create();

  bool canChooseFiles() const { return canChooseFiles_; }
  void setCanChooseFiles(bool can) { canChooseFiles_ = can; }
  bool canChooseDirectories() const { return canChooseDirectories_; }
  void setCanChooseDirectories(bool can) { canChooseDirectories_ = can; }
  bool allowsMultipleSelection() const { return allowsMultiple_; }
  void setAllowsMultipleSelection(bool allows) { allowsMultiple_ = allows; }

  void begin(std::function<void(int64_t response)> completion) override;
  void beginSheetModalForWindow(Window& window, std::function<void(int64_t response)> completion) override;

 private:
  OpenPanel() = default;

  bool canChooseFiles_ = true;
  bool canChooseDirectories_ = false;
  bool allowsMultiple_ = false;
};

}  // namespace kui

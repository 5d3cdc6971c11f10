/*
 * Supplies the scripts, style sheets and attachment icons that e-mail pages use, and picks an icon
 * for a MIME type. One table links image names to script variable names, and those variable names
 * serve as icon keys everywhere else: the MIME table leads to a key, and the key leads to a data
 * URL or back to an image name. Tables, scripts and icons are function-local statics, built at
 * first use and kept for the life of the process. Texts read from the bundle differ: a failed read
 * is not remembered.
 */
#include "app/conversation/email_web_code_manager.h"

#include <cctype>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "ui/kit/bundle.h"
#include "ui/kit/file_contents.h"
#include "ui/kit/log.h"

namespace kestrun {

namespace {

constexpr char kDataURLPrefix[] = "data:image/png;base64,";
constexpr char kCloseIconName[] = "attachment-close-icon";

// Without a main bundle the answer is the same as for a missing resource, so callers have one
// failure to handle.
std::optional<std::string> resourcePath(const std::string& name, const std::string& type) {
  std::shared_ptr<const kui::Bundle> bundle = kui::Bundle::main();
  if (!bundle) return std::nullopt;
  return bundle->pathForResource(name, type);
}

// The data URL of a PNG image of the bundle. A missing image keeps its place with no picture, so
// that a page still finds every icon variable it reads.
std::string dataURLOfImage(const std::string& name) {
  std::optional<std::string> path = resourcePath(name, "png");
  // An image that is not found and one that yields an empty URL end the same way, logged and
  // answered with the bare prefix. Callers keep the result in statics, so an image missing at
  // first use stays without a picture until the process ends.
  std::string url = path ? dataURLOfPNG(*path) : std::string();
  if (url.empty()) {
    kui::Log::error("attachment icon " + name + ".png is missing from the bundle");
    return kDataURLPrefix;
  }
  return url;
}

// A text file of the bundle, kept once it has been read; until then every request tries again.
class BundleText {
 public:
  BundleText(std::string name, std::string type) : name_(std::move(name)), type_(std::move(type)) {}

  // Returns null while the file cannot be read, so callers must check. An empty file counts as
  // read and gives a pointer to an empty string. The pointer may be used after the lock is
  // released because the text is never replaced, and it lives as long as this object.
  const std::string* text() {
    // Held during the read as well, so threads that ask at the same time wait for one read instead
    // of each doing their own.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!text_) {
      std::optional<std::string> path = resourcePath(name_, type_);
      std::optional<std::string> contents = path ? kui::readFileContents(*path) : std::nullopt;
      if (contents) text_ = std::make_unique<const std::string>(std::move(*contents));
    }
    return text_.get();
  }

 private:
  const std::string name_;
  const std::string type_;
  std::mutex mutex_;
  std::unique_ptr<const std::string> text_;  // guarded by mutex_; never replaced once set
};

std::string lowerCase(std::string text) {
  // The cast matters: std::tolower is undefined for negative values other than EOF, which a plain
  // char above 127 can be.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// MIME types are matched in any letter case: the system's type table spells some of them with
// capitals ("audio/MP4A-LATM") where the icon table does not, and the other way round.
class TableIconProvider : public AttachmentIconProvider {
 public:
  TableIconProvider() {
    // Keys are lowered here and queries in iconKeyForMimeType; both are needed, since the table
    // has entries such as "application/vnd.ms-excel.sheet.macroEnabled.12". The map is not changed
    // after construction, so lookups need no lock.
    for (const auto& [type, key] : EmailWebCodeManager::mimeTypeMapping()) types_[lowerCase(type)] = key;
  }

  // Matches the whole string, so a type with parameters, such as "text/plain; charset=utf-8", is
  // not found. An unknown type gives an empty key.
  std::string iconKeyForMimeType(const std::string& mimeType) const override {
    auto found = types_.find(lowerCase(mimeType));
    return found == types_.end() ? std::string() : found->second;
  }

  // Gives nothing for an unknown or empty key. An icon whose image is missing is still found, as
  // the bare prefix.
  std::optional<std::string> encodedIconForKey(const std::string& key) const override {
    const EmailWebCodeManager::Table& icons = EmailWebCodeManager::encodedIconMapping();
    auto found = icons.find(key);
    if (found == icons.end()) return std::nullopt;
    return found->second;
  }

 private:
  EmailWebCodeManager::Table types_;  // lower-case MIME type -> icon key
};

}  // namespace

// Image name to script variable. The variables must stay distinct: encodedIconMapping uses them as
// keys, and iconImageNameForMimeType searches backwards from variable to image.
const EmailWebCodeManager::Table& EmailWebCodeManager::iconFileNameMapping() {
  static const Table table = {
      {"attachment-action-icon", "attachmentActionIconURL"},
      {"attachment-no-action-icon", "attachmentNoActionIconURL"},
      {"pdf-attachment-icon", "documentIconURL"},
      {"generic-attachment-icon", "genericIconURL"},
      {"html-attachment-icon", "htmlIconURL"},
      {"photo-attachment-icon", "photoIconURL"},
      {"powerpoint-attachment-icon", "powerpointIconURL"},
      {"spreadsheet-attachment-icon", "spreadsheetIconURL"},
      {"video-attachment-icon", "videoIconURL"},
      {"word-attachment-icon", "wordIconURL"},
      {"zip-attachment-icon", "zipIconURL"},
      {"profile-attachment-icon", "profileIconURL"},
      {"vpn-attachment-icon", "vpnIconURL"},
  };
  return table;
}

const EmailWebCodeManager::Table& EmailWebCodeManager::encodedIconMapping() {
  // Turns the table round: "pdf-attachment-icon" -> "documentIconURL" becomes "documentIconURL" ->
  // the image's data URL. The first call loads all the images.
  static const Table table = [] {
    Table icons;
    for (const auto& [image, variable] : iconFileNameMapping()) icons[variable] = dataURLOfImage(image);
    return icons;
  }();
  return table;
}

const std::string& EmailWebCodeManager::attachmentIconFilenames() {
  static const std::string script = [] {
    const Table& icons = encodedIconMapping();
    std::string text;
    for (const auto& entry : iconFileNameMapping()) {
      const std::string& variable = entry.second;
      // The URL is quoted without escaping, which works because neither base64 text nor the prefix
      // holds a quote or a backslash. The at() finds its key because both tables come from
      // iconFileNameMapping.
      text += "var " + variable + " = \"" + icons.at(variable) + "\"; ";
    }
    return text;
  }();
  return script;
}

const std::string& EmailWebCodeManager::attachmentCloseIcon() {
  static const std::string icon = dataURLOfImage(kCloseIconName);
  return icon;
}

const EmailWebCodeManager::Table& EmailWebCodeManager::mimeTypeMapping() {
  static const Table table = [] {
    // Groups the types by icon to keep the list readable. Each variable must be spelled as in
    // iconFileNameMapping; otherwise its types get the generic image name and no encoded icon.
    struct IconClass {
      const char* variable;
      std::vector<const char*> mimeTypes;
    };
    const IconClass classes[] = {
        {"genericIconURL",
         {"text/calendar", "application/ics", "application/x-x509-ca-cert", "application/x-x509-server-cert",
          "application/x-x509-email-cert", "application/x-x509-user-cert"}},
        {"spreadsheetIconURL",
         {"text/csv", "application/vnd.ms-excel",
          "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
          "application/vnd.openxmlformats-officedocument.spreadsheetml.template",
          "application/vnd.ms-excel.sheet.macroEnabled.12", "application/vnd.ms-excel.template.macroEnabled.12",
          "application/vnd.ms-excel.addin.macroEnabled.12",
          "application/vnd.ms-excel.sheet.binary.macroEnabled.12", "application/vnd.apple.numbers"}},
        {"htmlIconURL", {"text/html"}},
        {"powerpointIconURL",
         {"application/vnd.apple.keynote", "application/vnd.ms-powerpoint",
          "application/vnd.openxmlformats-officedocument.presentationml.presentation",
          "application/vnd.openxmlformats-officedocument.presentationml.template",
          "application/vnd.openxmlformats-officedocument.presentationml.slideshow",
          "application/vnd.ms-powerpoint.addin.macroEnabled.12",
          "application/vnd.ms-powerpoint.presentation.macroEnabled.12",
          "application/vnd.ms-powerpoint.template.macroEnabled.12",
          "application/vnd.ms-powerpoint.slideshow.macroEnabled.12"}},
        {"wordIconURL",
         {"application/vnd.apple.pages", "application/msword",
          "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
          "application/vnd.openxmlformats-officedocument.wordprocessingml.template",
          "application/vnd.ms-word.document.macroEnabled.12", "application/vnd.ms-word.template.macroEnabled.12"}},
        {"documentIconURL", {"application/pdf", "text/rtf", "text/plain"}},
        {"photoIconURL", {"image/gif", "image/jpeg", "image/jpg", "image/png", "image/tiff"}},
        {"videoIconURL", {"video/quicktime", "video/mp4", "video/mpeg", "audio/mp4", "audio/mp4a-latm"}},
        {"profileIconURL", {"text/vcard"}},
        {"vpnIconURL", {"application/x-cisco-vpn-settings"}},
    };
    Table types;
    // Flattens the groups to one entry per type. A type listed under two icons would keep the
    // later one.
    for (const auto& [variable, mimeTypes] : classes) {
      for (const char* type : mimeTypes) types[type] = variable;
    }
    return types;
  }();
  return table;
}

const std::string& EmailWebCodeManager::javascriptOverrides() {
  // The literals join into one line, so each statement must end in its own semicolon; without a
  // line break the script engine would not supply a missing one, and the whole script would fail
  // to parse.
  static const std::string script =
      "Window.prototype.alert = function (thisArg) { }; "
      "Window.prototype.createPopup = function (thisArg) { }; "
      "Window.prototype.prompt = function (thisArg) { }; "
      "Window.prototype.print = function (thisArg) { }; "
      "Window.prototype.location = function (thisArg) { }; "
      "Location.prototype.assign = function (thisArg) { }; "
      "Location.prototype.reload = function (thisArg) { }; "
      "Location.prototype.replace = function (thisArg) { }; "
      "Location.prototype.href = function (thisArg) { }; "
      "XMLHttpRequest.prototype.open = function (thisArg) { }; "
      "XMLHttpRequest.prototype.send = function (thisArg) { }; "
      "XMLHttpRequest.prototype.init = function (thisArg) { }; "
      "XMLHttpRequest.prototype.openRequest = function (thisArg) { }; "
      "XMLHttpRequest.prototype.sendAsBinary = function (thisArg) { };";
  return script;
}

const std::string* EmailWebCodeManager::bodyJavascript() {
  // The static holder keeps the text between calls, so the returned pointer stays valid for later
  // callers.
  static BundleText text("body", "js");
  return text.text();
}

const std::string* EmailWebCodeManager::bodyCSS() {
  static BundleText text("body", "css");
  return text.text();
}

const std::string* EmailWebCodeManager::signatureJavascript() {
  // Here the "js" is part of the name and the type is "txt", unlike the body files, whose type is
  // the real extension.
  static BundleText text("signature.js", "txt");
  return text.text();
}

const std::string* EmailWebCodeManager::composeCSS() {
  static BundleText text("compose.css", "txt");
  return text.text();
}

// Goes from type to key, then searches the image table for that key. "Application/PDF" gives
// "documentIconURL" and so "pdf-attachment-icon"; "image/webp" gives an empty key, which matches
// no variable, and falls through to the generic image.
std::string EmailWebCodeManager::iconImageNameForMimeType(const std::string& mimeType) {
  const std::string key = iconProvider()->iconKeyForMimeType(mimeType);
  for (const auto& [image, variable] : iconFileNameMapping()) {
    if (variable == key) return image;
  }
  return "generic-attachment-icon";  // a type without an icon of its own
}

std::shared_ptr<const AttachmentIconProvider> EmailWebCodeManager::iconProvider() {
  // One provider shared by all callers. Making it builds the MIME table but loads no images; those
  // wait for the first encodedIconForKey.
  static const std::shared_ptr<const AttachmentIconProvider> provider = std::make_shared<TableIconProvider>();
  return provider;
}

}  // namespace kestrun

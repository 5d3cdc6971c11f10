// The body page's script. It runs in the application's isolated world after the globals
// (globalAccountID, globalEmailID, sizeLimit, attachmentMimeTypeIcons) and the attachment icon
// variables; the e-mail's own scripts never run. It reports the document's height to the
// application, draws the e-mail's attachments (<kestrun-attach data-id data-name data-type
// data-size>) as cards and asks for their downloads, and answers the application's calls:
// getHeight, autoDownloadAttachments, updateDownloadState, finishDownloading,
// failedDownloadForAttachment, resetDownloadForAttachment, viewResized.
// Every request goes through the "kestrun" message handler as a kestrun:// text.

// Attachment id -> {id, name, type, size, state, bytes, path, autoTried, elements}; autoTried says
// that the page fetched the picture by itself once already. The ids are the e-mail's, so the map
// has no prototype: an id such as "__proto__" is an id like any other.
var kestrunAttachments = Object.create(null);
var kestrunHeightReported = -1;
// The view's width at the last report, and whether anything but the view changed since (see
// kestrunMeasure).
var kestrunReportedWidth = -1;
var kestrunContentChanged = true;
var kestrunHeightPending = false;
var kestrunLoaded = false;
// The wait before a report that found the view without width looks again, in milliseconds, and
// its timer; null while none waits.
var kestrunWidthWait = 0;
var kestrunWidthTimer = null;

// ---- The platform's own members ----

// An e-mail's named elements shadow members of the document, in our world as in the page's:
// <img name="body"> is then document.body, <form name="querySelectorAll">
// document.querySelectorAll, and an <input name="closest"> shadows its form's closest. So the
// script reads no member of the document, nor of an element the e-mail made, by name: it takes
// each from the interfaces once, here, where nothing in the e-mail reaches, and calls it on the
// object.
function kestrunNative(prototype, name) {
  for (; prototype; prototype = Object.getPrototypeOf(prototype)) {
    var descriptor = Object.getOwnPropertyDescriptor(prototype, name);
    if (descriptor) return descriptor.get || descriptor.value;
  }
  return null;
}

// The document's own prototype: its members may sit on HTMLDocument's or on Document's.
var kestrunDocumentPrototype = Object.getPrototypeOf(document);

var kestrunDOM = {
  body: kestrunNative(kestrunDocumentPrototype, "body"),
  documentElement: kestrunNative(kestrunDocumentPrototype, "documentElement"),
  compatMode: kestrunNative(kestrunDocumentPrototype, "compatMode"),
  readyState: kestrunNative(kestrunDocumentPrototype, "readyState"),
  createRange: kestrunNative(kestrunDocumentPrototype, "createRange"),
  createElement: kestrunNative(kestrunDocumentPrototype, "createElement"),
  querySelectorAll: kestrunNative(kestrunDocumentPrototype, "querySelectorAll"),
  addEventListener: kestrunNative(kestrunDocumentPrototype, "addEventListener"),
  fonts: kestrunNative(kestrunDocumentPrototype, "fonts"),
  closest: kestrunNative(Element.prototype, "closest"),
  getAttribute: kestrunNative(Element.prototype, "getAttribute"),
  parentElement: kestrunNative(Node.prototype, "parentElement"),
};

function kestrunBody() {
  return kestrunDOM.body.call(document);
}

function kestrunAttribute(element, name) {
  return kestrunDOM.getAttribute.call(element, name);
}

// The nearest element matching `selector` from `node` up, or null (also for a node that is no
// element, such as text).
function kestrunClosest(node, selector) {
  return node instanceof Element ? kestrunDOM.closest.call(node, selector) : null;
}

// ---- Requests to the application ----

function kestrunPost(message) {
  var handlers = window.webkit && window.webkit.messageHandlers;
  if (handlers && handlers.kestrun) handlers.kestrun.postMessage(message);
}

function kestrunAccountID() {
  return typeof globalAccountID === "string" ? globalAccountID : "";
}

function kestrunEmailID() {
  return typeof globalEmailID === "string" ? globalEmailID : "";
}

// kestrun://<instruction>/<account>/<e-mail>/<attachment>/<name>[/<extra>], every part escaped so
// that a slash in a name or id cannot shift the parts.
function kestrunAttachmentRequest(instruction, attachment, extra) {
  var text = "kestrun://" + instruction + "/" + encodeURIComponent(kestrunAccountID()) + "/" +
             encodeURIComponent(kestrunEmailID()) + "/" + encodeURIComponent(attachment.id) + "/" +
             encodeURIComponent(attachment.name);
  if (extra !== undefined) text += "/" + extra;
  kestrunPost(text);
}

// ---- Height ----

// The height of the e-mail's content as laid out now, in CSS pixels. The document element's own
// scroll height is never smaller than the view, so a view that starts tall would never shrink to a
// short e-mail: the content is measured instead (the boxes of the body's children, plus the body's
// bottom edge), and the body's scroll height counts too where the body does not fill the view.
function kestrunLayoutHeight() {
  var body = kestrunBody();
  var root = kestrunDOM.documentElement.call(document);
  if (!body) return root ? Math.ceil(root.scrollHeight) : 0;
  var range = kestrunDOM.createRange.call(document);
  range.selectNodeContents(body);
  var rect = range.getBoundingClientRect();
  var style = window.getComputedStyle(body);
  var edge = (parseFloat(style.paddingBottom) || 0) + (parseFloat(style.borderBottomWidth) || 0) +
             (parseFloat(style.marginBottom) || 0);
  var bottom = rect.bottom + window.scrollY + edge;
  if (kestrunDOM.compatMode.call(document) === "CSS1Compat") {
    var bodyTop = body.getBoundingClientRect().top + window.scrollY;
    bottom = Math.max(bottom, bodyTop + body.scrollHeight + edge);
  }
  return Math.max(0, Math.ceil(bottom));
}

// The height the page reports: the content's own, never the view's echo. An e-mail sized to the
// view (height: 100vh or 200vh, a percentage of a body as tall as the view) is taller than the view
// at any view height, so reporting its laid-out height after the view took the last report would
// grow both, report after report. The rule: a change of the view's height alone changes nothing.
// Where nothing but the view changed since the last report (no load or error event, no change of
// the document, no font loaded, no card updated) and the width is the same, the last height holds;
// otherwise the layout is measured afresh. Growth with a cause of its own is always reported, and
// an e-mail sized to the view grows the view once per such cause at most.
function kestrunMeasure() {
  if (!kestrunContentChanged && kestrunHeightReported >= 0 && window.innerWidth === kestrunReportedWidth)
    return kestrunHeightReported;
  return kestrunLayoutHeight();
}

// Something other than the view's height changed: the next report measures the layout again.
function kestrunContentChange() {
  kestrunContentChanged = true;
  kestrunScheduleHeightReport();
}

// The height the page reports now.
function getHeight() {
  return kestrunMeasure();
}

// A report found the view without width. viewResized() is the fast way to hear of the width, but it
// may come too early: before the application knows the page has loaded, or before the engine has
// passed the width on. So the page looks again by itself, waiting longer each time, until the
// width is there.
function kestrunWaitForWidth() {
  if (kestrunWidthTimer !== null) return;
  kestrunWidthWait = Math.min(kestrunWidthWait === 0 ? 50 : kestrunWidthWait * 2, 1000);
  kestrunWidthTimer = window.setTimeout(function() {
    kestrunWidthTimer = null;
    kestrunScheduleHeightReport();
  }, kestrunWidthWait);
}

// Reports the height when it changed (the first report after the load always goes), and never
// while the view has no width.
function kestrunReportHeight() {
  // A view that has no width yet lays the page out a word to a line, thousands of pixels high:
  // that is no height of the e-mail. The report waits for the width, measuring afresh then.
  if (window.innerWidth <= 0) {
    kestrunWaitForWidth();
    return;
  }
  kestrunWidthWait = 0;
  var height = kestrunMeasure();
  kestrunContentChanged = false;
  kestrunReportedWidth = window.innerWidth;
  if (height === kestrunHeightReported) return;
  kestrunHeightReported = height;
  kestrunPost({"height": height});
  kestrunPost("kestrun://update_height");
}

// Reports the height once per frame at most. A hidden view may get no animation frames, so a
// timer stands in.
function kestrunScheduleHeightReport() {
  if (!kestrunLoaded || kestrunHeightPending) return;
  kestrunHeightPending = true;
  var done = false;
  var report = function() {
    if (done) return;
    done = true;
    kestrunHeightPending = false;
    kestrunReportHeight();
  };
  if (window.requestAnimationFrame) window.requestAnimationFrame(report);
  window.setTimeout(report, 50);
}

function kestrunWatchHeight() {
  var root = kestrunDOM.documentElement.call(document);
  var observer = window.ResizeObserver ? new ResizeObserver(kestrunScheduleHeightReport) : null;
  var observeChildren = function() {
    var body = kestrunBody();
    if (!observer || !body) return;
    for (var child = body.firstElementChild; child; child = child.nextElementSibling)
      observer.observe(child);
  };
  if (observer) {
    observer.observe(root);
    if (kestrunBody()) observer.observe(kestrunBody());
  }
  observeChildren();
  new MutationObserver(function() {
    observeChildren();
    kestrunContentChange();
  }).observe(root, {childList: true, subtree: true, attributes: true, characterData: true});
  // Images and frames that arrive late; load events do not bubble, so listen while they capture.
  kestrunDOM.addEventListener.call(document, "load", kestrunContentChange, true);
  kestrunDOM.addEventListener.call(document, "error", kestrunContentChange, true);
  var fonts = kestrunDOM.fonts && kestrunDOM.fonts.call(document);
  if (fonts) fonts.addEventListener("loadingdone", kestrunContentChange);
  window.addEventListener("resize", kestrunScheduleHeightReport);
}

// ---- Attachment cards ----

// MIME type -> icon variable, from the application's table (attachmentMimeTypeIcons, one of the
// globals), its types in lower case; a type it lacks has the generic icon.
var kestrunIconVariables = (function() {
  var variables = Object.create(null);
  var table = typeof attachmentMimeTypeIcons === "object" && attachmentMimeTypeIcons
                  ? attachmentMimeTypeIcons : {};
  Object.keys(table).forEach(function(type) { variables[type.toLowerCase()] = table[type]; });
  return variables;
})();

function kestrunIcon(variable) {
  var value = window[variable];
  return typeof value === "string" ? value : "";
}

function kestrunIconForType(type) {
  var variable = kestrunIconVariables[(type || "").toLowerCase()];
  return kestrunIcon(typeof variable === "string" ? variable : "genericIconURL");
}

function kestrunFormatSize(bytes) {
  if (!(bytes >= 0)) return "";
  if (bytes < 1024) return bytes + (bytes === 1 ? " byte" : " bytes");
  var units = ["KB", "MB", "GB", "TB"];
  var value = bytes / 1024;
  var unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return (value < 10 ? value.toFixed(1) : Math.round(value)) + " " + units[unit];
}

function kestrunIsImage(attachment) {
  return /^image\//i.test(attachment.type);
}

// The file:// URL of a path of the attachments folder, escaped as the application escapes the
// folder's own URL, which the page may load pictures from: every byte that may not stand in a URL,
// "%", and "?", "#", "[" and "]", which would end the path; "@", "+", "&" and the like stay.
function kestrunFileURL(path) {
  return "file://" + encodeURI(path).replace(/[?#]/g, function(c) { return c === "?" ? "%3F" : "%23"; });
}

function kestrunElement(tag, className, text) {
  var element = kestrunDOM.createElement.call(document, tag);
  if (className) element.className = className;
  if (text !== undefined) element.textContent = text;
  return element;
}

function kestrunDetailText(attachment) {
  var size = kestrunFormatSize(attachment.size);
  switch (attachment.state) {
    case "downloading":
      if (!(attachment.bytes > 0)) return "Downloading\u2026";
      return "Downloading\u2026 " + kestrunFormatSize(attachment.bytes) + (size ? " of " + size : "");
    case "done":
      return size;
    case "failed":
      return "Not available";
    default:
      return size ? size + " \u00b7 Click to download" : "Click to download";
  }
}

// Draws one card into its <kestrun-attach> element from the attachment's state.
function kestrunRender(attachment, element) {
  element.setAttribute("data-state", attachment.state);
  element.textContent = "";

  var card = kestrunElement("kestrun-card");
  card.setAttribute("role", "button");
  card.setAttribute("title", attachment.name);
  var icon = kestrunElement("img", "kestrun-icon");
  icon.alt = "";
  icon.src = kestrunIconForType(attachment.type);
  card.appendChild(icon);

  var info = kestrunElement("kestrun-info");
  info.appendChild(kestrunElement("kestrun-name", "", attachment.name));
  info.appendChild(kestrunElement("kestrun-detail", "", kestrunDetailText(attachment)));
  card.appendChild(info);

  // A download mark while a click downloads, a done mark and the actions once it is here.
  if (attachment.state !== "downloading") {
    var status = kestrunElement("img", "kestrun-status");
    status.alt = "";
    status.src = kestrunIcon(attachment.state === "done" ? "attachmentNoActionIconURL"
                                                         : "attachmentActionIconURL");
    card.appendChild(status);
  }
  if (attachment.state === "done") {
    var actions = kestrunElement("kestrun-actions");
    [["open_file", "Open"], ["save", "Save"], ["preview", "Preview"]].forEach(function(action) {
      var button = kestrunElement("kestrun-button", "", action[1]);
      button.setAttribute("role", "button");
      button.setAttribute("data-action", action[0]);
      actions.appendChild(button);
    });
    card.appendChild(actions);
  }
  element.appendChild(card);

  if (attachment.state === "done" && kestrunIsImage(attachment) && attachment.path) {
    var picture = kestrunElement("img", "kestrun-picture");
    picture.alt = attachment.name;
    picture.src = kestrunFileURL(attachment.path);
    element.appendChild(picture);
  }
}

function kestrunUpdate(attachment) {
  attachment.elements.forEach(function(element) { kestrunRender(attachment, element); });
  kestrunContentChange();
}

function kestrunStartDownload(attachment) {
  if (attachment.state === "downloading" || attachment.state === "done") return;
  attachment.state = "downloading";
  attachment.bytes = 0;
  kestrunUpdate(attachment);
  kestrunAttachmentRequest("attachment_download", attachment, kestrunIsImage(attachment) ? "true" : "false");
}

// The actions a card's buttons ask for; nothing else leaves a click.
var kestrunButtonActions = {open_file: true, save: true, preview: true};

// The nearest element named `name` from the click's target up to `element`, the card's own
// <kestrun-attach>; none outside it, so that markup of the e-mail around the card counts for nothing.
function kestrunClosestInside(element, target, name) {
  var found = kestrunClosest(target, name);
  return found && element.contains(found) ? found : null;
}

// The styles that leave an element drawn as it is, with their initial values.
var kestrunUntouchedStyles = [
  ["transform", "none"], ["translate", "none"], ["scale", "none"], ["rotate", "none"], ["zoom", "1"],
  ["filter", "none"], ["mask-image", "none"], ["-webkit-mask-image", "none"], ["clip-path", "none"],
  ["mix-blend-mode", "normal"],
];

// Whether `element` is drawn as itself, so that what the user clicked is what they saw: the
// card's own rules fix its look, but not that of the e-mail's elements around it, and a wrapper
// that is see-through, scaled, filtered, masked, clipped or blended could lay an invisible card,
// stretched, over the whole page. (A form's named control shadows its parentElement, hence the
// native getter.)
function kestrunDrawnAsItself(element) {
  for (var node = element; node; node = kestrunDOM.parentElement.call(node)) {
    var style = window.getComputedStyle(node);
    if (parseFloat(style.opacity) < 1) return false;
    for (var i = 0; i < kestrunUntouchedStyles.length; i++) {
      var value = style.getPropertyValue(kestrunUntouchedStyles[i][0]);
      if (value && value !== kestrunUntouchedStyles[i][1]) return false;
    }
  }
  return true;
}

// Only the user's own clicks on a card drawn as itself count; any other is ignored.
function kestrunCardClicked(attachment, element, event) {
  if (!event.isTrusted || !kestrunDrawnAsItself(event.target)) return;
  var button = kestrunClosestInside(element, event.target, "kestrun-button");
  if (button) {
    var action = kestrunAttribute(button, "data-action");
    if (attachment.state === "done" && kestrunButtonActions[action] === true)
      kestrunAttachmentRequest(action, attachment);
    return;
  }
  if (kestrunClosestInside(element, event.target, "kestrun-card")) kestrunStartDownload(attachment);
}

function kestrunCollectAttachments() {
  var elements = kestrunDOM.querySelectorAll.call(document, "kestrun-attach");
  var order = [];
  for (var i = 0; i < elements.length; i++) {
    var element = elements[i];
    var id = kestrunAttribute(element, "data-id");
    if (!id) continue;
    var attachment = kestrunAttachments[id];
    if (!attachment) {
      var size = parseInt(kestrunAttribute(element, "data-size"), 10);
      attachment = {
        id: id,
        name: kestrunAttribute(element, "data-name") || id,
        type: kestrunAttribute(element, "data-type") || "",
        size: isNaN(size) ? -1 : size,
        state: "none",
        bytes: 0,
        path: "",
        autoTried: false,
        elements: [],
      };
      kestrunAttachments[id] = attachment;
      order.push(attachment);
    }
    attachment.elements.push(element);
    element.addEventListener("click", kestrunCardClicked.bind(null, attachment, element));
    kestrunRender(attachment, element);
  }
  return order;
}

// One request asks which of the attachments are already in the cache.
function kestrunCheckDownloads(order) {
  if (order.length === 0) return;
  var text = "kestrun://check_download/" + encodeURIComponent(kestrunAccountID()) + "/" +
             encodeURIComponent(kestrunEmailID());
  order.forEach(function(attachment) {
    text += "/" + encodeURIComponent(attachment.id) + "/" + encodeURIComponent(attachment.name);
  });
  kestrunPost(text);
}

// ---- Calls from the application (string arguments) ----

// Fetches the small pictures by themselves, each once: the application calls this after every
// height update, and a picture whose download failed (back to "none") would otherwise be asked
// for again each time. A click on its card still retries it.
function autoDownloadAttachments(limit) {
  var bytes = parseInt(limit, 10);
  if (isNaN(bytes)) return;
  if (typeof sizeLimit === "number") bytes = Math.min(bytes, sizeLimit);
  Object.keys(kestrunAttachments).forEach(function(id) {
    var attachment = kestrunAttachments[id];
    if (attachment.state === "none" && !attachment.autoTried && kestrunIsImage(attachment) &&
        attachment.size >= 0 && attachment.size <= bytes) {
      attachment.autoTried = true;
      kestrunStartDownload(attachment);
    }
  });
}

function updateDownloadState(id, bytes) {
  var attachment = kestrunAttachments[id];
  if (!attachment || attachment.state === "done") return;
  attachment.state = "downloading";
  attachment.bytes = parseInt(bytes, 10) || 0;
  kestrunUpdate(attachment);
}

function finishDownloading(id, path) {
  var attachment = kestrunAttachments[id];
  if (!attachment) return;
  attachment.state = "done";
  attachment.path = path;
  kestrunUpdate(attachment);
}

function failedDownloadForAttachment(id) {
  var attachment = kestrunAttachments[id];
  if (!attachment || attachment.state === "done") return;
  attachment.state = "failed";
  kestrunUpdate(attachment);
}

// The view's size changed. The engine sends no resize event to a page that had no width before,
// so the application says so itself.
function viewResized() {
  kestrunScheduleHeightReport();
}

function resetDownloadForAttachment(id) {
  var attachment = kestrunAttachments[id];
  if (!attachment || attachment.state === "done") return;
  attachment.state = "none";
  attachment.bytes = 0;
  kestrunUpdate(attachment);
}

// ---- Start ----

function kestrunBodyClicked(event) {
  var target = event.target;
  if (kestrunClosest(target, "a") || kestrunClosest(target, "kestrun-attach")) return;
  kestrunPost("kestrun://body_tapped");
}

function kestrunStart() {
  kestrunCheckDownloads(kestrunCollectAttachments());
  kestrunDOM.addEventListener.call(document, "click", kestrunBodyClicked);
  kestrunWatchHeight();
}

function kestrunDidLoad() {
  kestrunLoaded = true;
  kestrunHeightReported = -1;
  kestrunContentChanged = true;
  // At once, not a frame later: the engine tells the application that the page has loaded only
  // after this handler, so the application lays the page out at its height from the start rather
  // than at the default height until the report's follow-up.
  kestrunReportHeight();
}

// Only the top frame's document is the e-mail; an inner frame has no say in the height.
if (window.top === window) {
  if (kestrunDOM.readyState.call(document) === "loading") {
    kestrunDOM.addEventListener.call(document, "DOMContentLoaded", kestrunStart);
  } else {
    kestrunStart();
  }
  if (kestrunDOM.readyState.call(document) === "complete") {
    kestrunDidLoad();
  } else {
    window.addEventListener("load", kestrunDidLoad);
  }
}

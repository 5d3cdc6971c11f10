// The walk's typing and its questions to web pages. Each typed text is checked where it lands (the
// field's value, the page's input) before the step goes on. A field that loses the keys halfway, or
// a key the X server drops, is given a few tries: the field clicked again, its text selected and
// typed over, as a user would; only then does the walk end, naming the field rather than some later
// step.
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/controls/view_geometry.h"
#include "ui/kit/testing/gtk/real_window.h"
#include "walk.h"
#include "walk_input.h"

namespace kestrun_run {

namespace {

// How long one try's typing has to land, and how many tries a field gets.
const std::chrono::seconds kTyped(5);
const int kTypingTries = 3;

// A JavaScript string literal of `text`: a JSON string is one.
std::string quoted(const std::string& text) { return jsonette::Json(text).dump(); }

// The page's element that holds the keys is the one `selector` finds.
std::string focusedOn(const std::string& selector) {
  return "document.hasFocus() && document.activeElement === document.querySelector(" + quoted(selector) + ")";
}

std::string triesFailed(const std::string& what) {
  return what + ": not after " + std::to_string(kTypingTries) + " tries";
}

}  // namespace

void Walk::type(const std::string& text) {
  check(kui::testing::xdotool({"type", "--delay", "30", text}), "typing of \"" + text + "\"");
}

void Walk::typeInto(kui::TextField& field, const std::string& text) {
  const std::string what = "\"" + text + "\" typed into its field";
  for (int tried = 1;; ++tried) {
    waitFor([&] { return kestrun::KestrunView::hasFirstResponder(field); }, "the field for \"" + text + "\"");
    if (tried > 1) check(kui::testing::RealInput(*field.window()).key("ctrl+a"), "Ctrl+A in " + what);
    type(text);
    const auto landed = [&] { return field.stringValue() == text; };
    if (waitWithin(kTyped, landed, what)) return;
    if (tried == kTypingTries) throw std::runtime_error(triesFailed(what));
    std::fprintf(stderr, "%s: not yet, typed again\n", what.c_str());
    check(kui::testing::RealInput(*field.window()).click(middle(inWindow(field))), "click on " + what);
  }
}

void Walk::typeIntoPage(kui::testing::RealInput& input, kui::WebView& page, const std::string& selector,
                        const std::string& text) {
  const std::string what = "\"" + text + "\" typed into " + selector;
  const std::string typed = "document.querySelector(" + quoted(selector) + ").value === " + quoted(text);
  for (int tried = 1;; ++tried) {
    check(input.click(onPage(page, selector)), "click on " + selector);
    waitForPage(page, focusedOn(selector), selector + " holding the keys");
    if (tried > 1) check(input.key("ctrl+a"), "Ctrl+A in " + selector);
    type(text);
    const auto holds = [](const jsonette::Json& answer) { return answer.bool_value(); };
    if (askPage(page, "(" + typed + ") === true", holds, what, kTyped)) return;
    if (tried == kTypingTries) throw std::runtime_error(triesFailed(what));
    std::fprintf(stderr, "%s: not yet, typed again\n", what.c_str());
  }
}

kui::Point Walk::onPage(kui::WebView& page, const std::string& selector) {
  // The element's middle as the page lays it out, in the page's points, which are the view's;
  // scrolled into the page's view first, so that the click lands on it.
  const std::optional<jsonette::Json> xy = askPage(
      page,
      "(() => { const e = document.querySelector(" + quoted(selector) +
          "); if (!e) return null; e.scrollIntoView({block: 'center'}); const r = e.getBoundingClientRect();"
          " return r.width > 0 ? [r.x + r.width / 2, r.y + r.height / 2] : null; })()",
      [](const jsonette::Json& answer) { return answer.is_array() && answer.array_items().size() == 2; },
      selector + " laid out on the page");
  const kui::Rect area = inWindow(page);
  return {area.minX() + (*xy)[0].number_value(), area.minY() + (*xy)[1].number_value()};
}

void Walk::waitForPage(kui::WebView& page, const std::string& condition, const std::string& what) {
  askPage(
      page, "(" + condition + ") === true", [](const jsonette::Json& answer) { return answer.bool_value(); },
      what);
}

void Walk::waitForPageDrawn(kui::WebView& page, const std::string& what) {
  // The web process draws a change in a later frame, and the window takes that frame later still:
  // a page that answers with its new content can show its old one a while. A second animation
  // frame starts only once the engine has drawn the frame before it and the window has taken it.
  const auto yes = [](const jsonette::Json& answer) { return answer.bool_value(); };
  askPage(page,
          "window.kestrunRunDrawn = false;"
          "requestAnimationFrame(() => requestAnimationFrame(() => { window.kestrunRunDrawn = true; })); true",
          yes, what);
  waitForPage(page, "window.kestrunRunDrawn", what);
}

std::optional<jsonette::Json> Walk::askPage(kui::WebView& page, const std::string& script,
                                            const std::function<bool(const jsonette::Json&)>& accept,
                                            const std::string& what, std::optional<kui::Duration> limit,
                                            const char* world) {
  return askPage([&]() -> kui::WebView* { return page.isLoading() ? nullptr : &page; }, script, accept, what,
                 limit, world);
}

std::optional<jsonette::Json> Walk::askPage(const std::function<kui::WebView*()>& ready,
                                            const std::string& script,
                                            const std::function<bool(const jsonette::Json&)>& accept,
                                            const std::string& what, std::optional<kui::Duration> limit,
                                            const char* world) {
  // Asked again once each answer is in; the answers outlive the wait, which holds them weakly.
  struct Asked {
    bool asking = false;
    std::optional<jsonette::Json> taken;
  };
  const auto asked = std::make_shared<Asked>();
  const auto done = [&] {
    kui::WebView* page = ready();
    if (!page) return false;
    if (!asked->asking) {
      asked->asking = true;
      page->evaluate(script, world,
                     [weak = std::weak_ptr<Asked>(asked), accept](const kui::WebResult& result) {
                       if (std::shared_ptr<Asked> held = weak.lock()) {
                         held->asking = false;
                         if (result.ok() && accept(result.value)) held->taken = result.value;
                       }
                     });
    }
    return asked->taken.has_value();
  };
  if (limit) {
    waitWithin(*limit, done, what);
  } else {
    waitFor(done, what);
  }
  return asked->taken;
}

}  // namespace kestrun_run

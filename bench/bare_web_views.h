// The baseline the conversation's body views are measured against: e-mail bodies in bare
// WebKitGTK web views, stacked in a scrolled window (a box lays out, and so loads, every view at
// once), each posting its document's height to the program by a script message and made as high
// as its page, as our rows are.
//
// Header-only, for the benchmark programs that compare with it. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "conversation_bench.h"
#include "gtk_list_baseline.h"
#include "ui/kit/gtk/backend.h"
#include "ui/kit/gtk/web_engine.h"

namespace bare_web_views {

inline constexpr auto kBareWait = std::chrono::seconds(60);

// The bodies in bare WebKitGTK web views stacked in a scrolled window of the pane's width, each
// with a content manager of its own whose user script posts the document's height when it has
// loaded and when the view is resized: the first of the default context and network session and
// the others related to it, or (`separate`) each of an ephemeral network session of its own. The
// samples are the caller's, and outlive the views.
class BareViews {
 public:
  BareViews(const std::vector<conversation_bench::SampleEmail>& samples, bool separate, int height)
      : samples_(samples), separate_(separate) {
    // The web processes read our font file, as the product's do (its web engine names the file to
    // the sandbox), so that both lay the bodies out in the same fonts.
    static const bool fontsShown = [] {
      kui::gtk::addFontFileToSandbox(webkit_web_context_get_default());
      return true;
    }();
    (void)fontsShown;
    window_ = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window_), conversation_bench::kPaneWidth, height);
    GtkWidget* scrolled = gtk_scrolled_window_new();
    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), box_);
    gtk_window_set_child(GTK_WINDOW(window_), scrolled);
    gtk_window_present(GTK_WINDOW(window_));
    gtk_baseline::untilFirstFrame(box_, gtk_baseline::nowMs());
  }
  ~BareViews() {
    clear();
    gtk_window_destroy(GTK_WINDOW(window_));
  }

  // Makes the views and loads the bodies: the time until every height arrived and still holds, in
  // ms; -1 when that did not come.
  double load() {
    const auto start = std::chrono::steady_clock::now();
    for (const conversation_bench::SampleEmail& sample : samples_) {
      auto view = std::make_unique<View>();
      WebKitUserContentManager* content = webkit_user_content_manager_new();
      const std::string source =
          std::string("function post() { window.webkit.messageHandlers.height.postMessage(") + kMeasure +
          "); }" +
          "if (document.readyState === 'complete') post();"
          "else window.addEventListener('load', post);"
          "window.addEventListener('resize', post);";
      WebKitUserScript* script =
          webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, script);
      webkit_user_script_unref(script);
      if (!webkit_user_content_manager_register_script_message_handler(content, "height", nullptr)) abort();
      g_signal_connect(content, "script-message-received::height",
                       G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, View* self) {
                         self->height = jsc_value_to_double(value);
                         gtk_widget_set_size_request(self->widget, conversation_bench::kPaneWidth - 48,
                                                     std::max(kFirstHeight, static_cast<int>(self->height)));
                       }),
                       view.get());
      GtkWidget* widget;
      if (separate_) {
        WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
        widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session,
                                         "user-content-manager", content, nullptr));
        g_object_unref(session);
      } else if (views_.empty()) {
        widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
      } else {
        widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", views_.front()->widget,
                                         "user-content-manager", content, nullptr));
      }
      g_object_unref(content);
      view->widget = widget;
      gtk_widget_set_size_request(widget, conversation_bench::kPaneWidth - 48, kFirstHeight);
      gtk_widget_set_halign(widget, GTK_ALIGN_START);
      gtk_box_append(GTK_BOX(box_), widget);
      webkit_web_view_load_html(WEBKIT_WEB_VIEW(widget), sample.html.c_str(), nullptr);
      views_.push_back(std::move(view));
    }
    for (;;) {
      double reportedAt = -1;
      if (!kui::gtk::runUntil(
              [&] {
                if (!reported()) return false;
                reportedAt =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                        .count();
                return true;
              },
              kBareWait)) {
        return -1;
      }
      if (agree()) return reportedAt;
      // A view is to report again: look again once one has.
      const std::vector<double> heights = this->heights();
      if (!kui::gtk::runUntil([&] { return this->heights() != heights; }, kBareWait)) return -1;
    }
  }

  // Lets go of the views.
  void clear() {
    for (const std::unique_ptr<View>& view : views_) {
      WebKitUserContentManager* content =
          webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view->widget));
      g_signal_handlers_disconnect_by_data(content, view.get());
      gtk_box_remove(GTK_BOX(box_), view->widget);
    }
    views_.clear();
  }

 private:
  // A view's height until its page reported one.
  static constexpr int kFirstHeight = 150;
  // The document's height as laid out now, in CSS pixels.
  static constexpr const char* kMeasure =
      "Math.ceil(document.documentElement.getBoundingClientRect().height)";

  struct View {
    GtkWidget* widget = nullptr;  // the box's
    double height = -1;
  };

  bool reported() const {
    return std::all_of(views_.begin(), views_.end(),
                       [](const std::unique_ptr<View>& view) { return view->height > 0; });
  }

  std::vector<double> heights() const {
    std::vector<double> heights;
    for (const std::unique_ptr<View>& view : views_) heights.push_back(view->height);
    return heights;
  }

  // Whether every view's document still measures the height it reported, laid out at its view's
  // width.
  bool agree() {
    struct Answers {
      size_t pending = 0;
      bool agree = true;
    };
    struct Ask {
      std::shared_ptr<Answers> answers;
      double height;
      int width;
    };
    auto answers = std::make_shared<Answers>(Answers{views_.size(), true});
    const std::string script = std::string("JSON.stringify([") + kMeasure + ", window.innerWidth])";
    for (const std::unique_ptr<View>& view : views_) {
      webkit_web_view_evaluate_javascript(
          WEBKIT_WEB_VIEW(view->widget), script.c_str(), -1, nullptr, nullptr, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Ask> ask(static_cast<Ask*>(data));
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            double height = -1, width = -1;
            if (value != nullptr) {
              char* text = jsc_value_to_string(value);
              if (std::sscanf(text, "[%lf,%lf]", &height, &width) != 2) height = -1;
              g_free(text);
              g_object_unref(value);
            }
            if (height != ask->height || width != ask->width) ask->answers->agree = false;
            --ask->answers->pending;
          },
          new Ask{answers, view->height, gtk_widget_get_width(view->widget)});
    }
    return kui::gtk::runUntil([answers] { return answers->pending == 0; }, kBareWait) && answers->agree;
  }

  const std::vector<conversation_bench::SampleEmail>& samples_;
  bool separate_;
  GtkWidget* window_;
  GtkWidget* box_;
  std::vector<std::unique_ptr<View>> views_;
};

}  // namespace bare_web_views

// The common base of the compose view's labelled one-line fields (To, Cc, Bcc, From): a title
// label on the left and the field's own view, its display field, on the right, laid out by
// constraints once the field is in its superview:
//
//   H:|[label(==labelWidth)][field]|      V:|[label]
//   V:|[field(>=minHeight)]-(bottomMargin)-|
//
// so a recipient field grows downward with its token view's intrinsic height as tokens wrap. A
// subclass gives the display field (displayField) and may place it otherwise
// (installFieldConstraints); the base has none, and installing its constraints is a programming
// error that throws ComposeFieldError "Abstract Class Used".
//
// Views are made with std::make_shared. Threads: main thread only.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "app/compose/fields/kt_compose_view_label.h"
#include "app/controls/view_geometry.h"
#include "ui/kit/view.h"

namespace kestrun {

// A programming error in the use of a compose field: `name()` says what kind, what() the reason.
class ComposeFieldError : public std::logic_error {
 public:
  ComposeFieldError(std::string name, const std::string& reason)
      : std::logic_error(reason), name_(std::move(name)) {}
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

class KTComposeFieldView : public kui::View {
 public:
  static constexpr const char* kAbstractClassUsed = "Abstract Class Used";
  static constexpr double kLabelWidth = 50;
  static constexpr double kBottomMargin = 5;
  static constexpr double kMinHeight = 25;

  // A view laid out by constraints, with the label made from `title` as its first subview.
  explicit KTComposeFieldView(std::string title);

  const std::shared_ptr<KTComposeViewLabel>& label() const { return label_; }
  // The formats' metrics: "labelWidth" 50, "bottomMargin" 5, "minHeight" 25.
  const KestrunView::Metrics& metrics() const { return metrics_; }
  // The view right of the label. The base throws ComposeFieldError (kAbstractClassUsed,
  // "displayField not overridden").
  virtual std::shared_ptr<kui::View> displayField() const;

  // Called by the owner once the field is in its superview: the display field stops translating
  // its autoresizing mask and resists compression and hugs its content vertically at 750; the
  // label is placed; then installFieldConstraints.
  void installConstraints();
  // "[label][field]|" and "V:|[field(>=minHeight)]-(bottomMargin)-|".
  virtual void installFieldConstraints();

 protected:
  // The formats' views: "label" and "field" (the display field).
  KestrunView::Views formatViews() const;

 private:
  std::shared_ptr<KTComposeViewLabel> label_;
  KestrunView::Metrics metrics_;
};

}  // namespace kestrun

// A controller spliced into the responder chain right after a view: events and actions the view
// does not handle reach the controller before they go on to what follows the view. A controller
// that owns its view (setView) is that view's controller; a view may also name a controller it
// does not belong to (View::setViewController).
//
// Ownership: the controller owns the view given to setView(); a view holds its controller weakly,
// and the controller knows the view it is spliced after weakly. Controllers are made with
// std::make_shared.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include "ui/kit/responder.h"

namespace kui {

class View;

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
 public:
  ~ViewController() override;

  const std::shared_ptr<View>& view() const { return view_; }
  // Takes the view and becomes its controller.
  void setView(std::shared_ptr<View> view);

  // The explicit next responder when one is set; else, while spliced after a view, what follows
  // that view; else none.
  Responder* nextResponder() const override;

 private:
  friend class View;

  std::shared_ptr<View> view_;
  std::weak_ptr<View> splicedAfter_;
};

}  // namespace kui

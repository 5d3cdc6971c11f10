/*
 * Makes the panels and passes each request to show one to the current presenter, with a null
 * window standing for application-modal. A presenter must therefore be set before either begin
 * method is called.
 */
#include "ui/kit/file_panel.h"

#include <utility>

#include "ui/kit/internal/presenter.h"

namespace kui {

// The protected constructor is out of make_shared's reach. Shared ownership is required, as
// shared_from_this() throws without it.
std::shared_ptr<SavePanel> SavePanel::create() { return std::shared_ptr<SavePanel>(new SavePanel); }

void SavePanel::begin(std::function<void(int64_t)> completion) {
  Presenter::current()->runSavePanel(shared_from_this(), nullptr, std::move(completion));
}

void SavePanel::beginSheetModalForWindow(Window& window, std::function<void(int64_t)> completion) {
  Presenter::current()->runSavePanel(shared_from_this(), &window, std::move(completion));
}

std::shared_ptr<OpenPanel> OpenPanel::create() { return std::shared_ptr<OpenPanel>(new OpenPanel); }

void OpenPanel::begin(std::function<void(int64_t)> completion) {
  // shared_from_this() comes from the base and yields a SavePanel pointer, hence the cast.
  Presenter::current()->runOpenPanel(std::static_pointer_cast<OpenPanel>(shared_from_this()), nullptr,
                                     std::move(completion));
}

void OpenPanel::beginSheetModalForWindow(Window& window, std::function<void(int64_t)> completion) {
  Presenter::current()->runOpenPanel(std::static_pointer_cast<OpenPanel>(shared_from_this()), &window,
                                     std::move(completion));
}

}  // namespace kui

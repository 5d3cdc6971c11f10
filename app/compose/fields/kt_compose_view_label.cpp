/*
 * Sets up the label completely in its constructor; with autoresizing constraints off, the
 * constraints of the row that holds it decide its place.
 */
#include "app/compose/fields/kt_compose_view_label.h"

#include <utility>

#include "app/controls/palette.h"
#include "app/controls/typography.h"

namespace kestrun {

KTComposeViewLabel::KTComposeViewLabel(std::string string) {
  setTextColor(PellavineColor::kestrunDarkGrayColor());
  setFont(PellavineFont::p());
  setStringValue(std::move(string));
  setTranslatesAutoresizingMaskIntoConstraints(false);
}

}  // namespace kestrun

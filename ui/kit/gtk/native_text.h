// The native editing widgets of text views while they are edited (native_child.h): a GtkText for a
// text field, a GtkPasswordEntry for a secure one, a GtkTextView for an editable text view (one
// that is only read is drawn by the kit, which selects it and follows its links, and so is one
// that does not use the native editor, whose attachments only the kit draws). Each shows the
// kit's text and selection, in the view's font and colours over its background, and tells the kit
// what the user changes in it:
//
// - A change of the text is made the smallest replacement of the kit's text (text_edit.h): the
//   kit selects the replaced range and inserts the new text as typing would, so that the field's
//   delegate hears controlTextDidChange (a text view's delegate is asked shouldChangeTextInRange,
//   and a refusal puts the kit's text back into the widget).
// - A move of the caret or selection is set on the kit's editor.
// - showModel() puts the kit's text and selection into the widget where they differ (after a
//   command key the kit handled, or a change the program made); it tells the kit nothing back.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include "ui/kit/gtk/native_child.h"
#include "ui/kit/text_field.h"
#include "ui/kit/text_view.h"

namespace kui::gtk {

// Null when the view is no text view being edited.
std::unique_ptr<NativeChild> makeTextChild(GtkWidget* canvas, const std::shared_ptr<View>& view);

}  // namespace kui::gtk

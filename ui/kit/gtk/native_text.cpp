/*
 * Joins GTK's editing widgets to the kit's text editors in both directions. A child's constructor
 * styles the widget, fills it through showModel() and only then connects its signals. A user's
 * edit goes from the signal through differenceOf() into the kit's selection and insertText(), then
 * back through showModel(), so the widget ends up with what the kit made of it. GTK counts
 * characters and the kit UTF-16 units, so selections are converted on the way. The showing_ flag
 * marks showModel()'s own writes, whose signals must not be taken for the user's.
 */
#include "ui/kit/gtk/native_text.h"

#include "ui/kit/gtk/callback_guard.h"
#include "ui/kit/gtk/text_edit.h"
#include "ui/kit/search_field.h"
#include "ui/kit/secure_text_field.h"
#include "ui/kit/window.h"

namespace kui::gtk {

namespace {

// GtkEditable takes the alignment as a fraction, 0 for the start and 1 for the end; an alignment
// not named here falls to the start.
float alignmentOf(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::kRight:
      return 1;
    case TextAlignment::kCenter:
      return 0.5f;
    default:
      return 0;
  }
}

bool isFirstResponder(const View& view) {
  return view.window() != nullptr && view.window()->firstResponder() == &view;
}

// A text field's GtkText, or a secure field's GtkPasswordEntry: both are GtkEditable.
class EditableChild : public NativeChild {
 public:
  EditableChild(GtkWidget* canvas, const std::shared_ptr<TextField>& field, GtkWidget* widget)
      : NativeChild(canvas, field, widget), field_(field.get()) {
    GtkEditable* editable = GTK_EDITABLE(widget);
    gtk_editable_set_alignment(editable, alignmentOf(field->alignment()));
    gtk_editable_set_editable(editable, field->isEditable());
    // A field that draws no background still gets a white one, since the widget lies over the
    // canvas and a see-through one would let the drawing beneath show.
    Color background = field->drawsBackground() ? field->backgroundColor() : Color::white();
    styleWidget(widget, field->font(), field->textColor(), background);
    showModel();
    signals_.connect(widget, "changed", G_CALLBACK((&Guarded<&EditableChild::changed>::call)), this);
    // GTK reports the caret and the other end of the selection as separate properties. Both go to
    // moved(), which reads the whole selection each time, so it does not matter which comes first.
    signals_.connect(widget, "notify::cursor-position", G_CALLBACK((&Guarded<&EditableChild::moved>::call)),
                     this);
    signals_.connect(widget, "notify::selection-bound", G_CALLBACK((&Guarded<&EditableChild::moved>::call)),
                     this);
  }

  // view() is locked before field_ is touched, and `v` keeps the field alive for the rest of the
  // test; the order of the conditions matters.
  bool isWanted() const override {
    std::shared_ptr<View> v = view();
    return v && field_->isEditing() && isFirstResponder(*v);
  }
  NativeKeys keys() const override { return NativeKeys::kTypedText; }

  Rect contentRect(View& view) const override {
    if (auto* search = dynamic_cast<SearchField*>(&view)) return search->searchTextRect();
    return field_->editingLineRect();
  }

  void showModel() override {
    GtkEditable* editable = GTK_EDITABLE(widget());
    std::string text = field_->stringValue();
    showing_ = true;
    // Equal text is left alone, because setting it would replace everything and disturb the caret.
    if (text != gtk_editable_get_text(editable)) gtk_editable_set_text(editable, text.c_str());
    // The selection is compared after the text is set, since setting the text moves it. In a text
    // of "a", an emoji outside the basic plane and "b", the kit's location 3 is GTK's position 2,
    // because the emoji takes two UTF-16 units but is one character.
    TextRange selection = characterRange(text, field_->selectedRange());
    int start = 0, end = 0;
    gtk_editable_get_selection_bounds(editable, &start, &end);
    if (static_cast<size_t>(start) != selection.location || static_cast<size_t>(end) != selection.end()) {
      gtk_editable_select_region(editable, static_cast<int>(selection.location), static_cast<int>(selection.end()));
    }
    showing_ = false;
  }

 private:
  static void changed(GtkEditable* editable, EditableChild* self) {
    // The view() test has to come before any use of field_, a raw pointer that dangles once the
    // view is gone.
    if (self->showing_ || !self->view()) return;
    std::string before = self->field_->stringValue();
    std::string after = gtk_editable_get_text(editable);
    TextEdit edit = differenceOf(before, after);
    if (edit.replaced.length == 0 && edit.inserted.empty()) return;
    // Selecting first makes insertText() replace just the range that differs. From "cat" to "cart"
    // the range is empty at 2 and "r" goes in; from "cart" to "cat" the range covers the "r" and
    // an empty insertion removes it. The dereference relies on differenceOf() giving a range that
    // lies within `before`.
    self->field_->setSelectedRange(*Utf16Map(before).utf16Range(edit.replaced));
    self->field_->insertText(edit.inserted);
    // The kit's text can differ from what was typed once insertText() returns, so the widget is
    // matched to the kit again.
    self->showModel();
  }

  static void moved(GtkEditable* editable, GParamSpec*, EditableChild* self) {
    if (self->showing_ || !self->view()) return;
    int start = 0, end = 0;
    gtk_editable_get_selection_bounds(editable, &start, &end);
    std::string text = self->field_->stringValue();
    // The reverse of showModel()'s conversion: with the same emoji between "a" and "b", selecting
    // characters 1 to 2 gives the kit location 1 and length 2.
    self->field_->setSelectedRange(
        utf16Range(text, {static_cast<size_t>(start), static_cast<size_t>(end - start)}));
  }

  TextField* const field_;  // the view, alive while view() answers
  bool showing_ = false;
  Signals signals_;
};

class TextViewChild : public NativeChild {
 public:
  TextViewChild(GtkWidget* canvas, const std::shared_ptr<TextView>& textView, GtkWidget* widget)
      : NativeChild(canvas, textView, widget), textView_(textView.get()) {
    GtkTextView* native = GTK_TEXT_VIEW(widget);
    // Lines break between words, and inside a word only when it is too long for a line.
    gtk_text_view_set_wrap_mode(native, GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_editable(native, textView->isEditable());
    // The container inset becomes the margins on all four sides. GTK takes whole pixels, so a
    // fraction is dropped: 5.5 becomes 5.
    Size inset = textView->textContainerInset();
    gtk_text_view_set_left_margin(native, static_cast<int>(inset.width));
    gtk_text_view_set_right_margin(native, static_cast<int>(inset.width));
    gtk_text_view_set_top_margin(native, static_cast<int>(inset.height));
    gtk_text_view_set_bottom_margin(native, static_cast<int>(inset.height));
    Color background = textView->drawsBackground() ? textView->backgroundColor() : Color::white();
    styleWidget(widget, textView->font(), textView->textColor(), background);
    showModel();
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(native);
    // Text and marks belong to the buffer, so the signals are connected there and not on the
    // widget.
    signals_.connect(buffer, "changed", G_CALLBACK((&Guarded<&TextViewChild::changed>::call)), this);
    signals_.connect(buffer, "mark-set", G_CALLBACK((&Guarded<&TextViewChild::markSet>::call)), this);
  }

  bool isWanted() const override {
    std::shared_ptr<View> v = view();
    return v && textView_->isEditable() && textView_->usesNativeEditor() && isFirstResponder(*v);
  }
  NativeKeys keys() const override { return NativeKeys::kTypedText; }

  void showModel() override {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget()));
    const std::string& text = textView_->string();
    showing_ = true;
    // The length is given in bytes, while the iterator offsets below count characters.
    if (text != bufferText(buffer)) gtk_text_buffer_set_text(buffer, text.data(), static_cast<int>(text.size()));
    TextRange selection = characterRange(text, textView_->selectedRange());
    GtkTextIter start, end;
    gtk_text_buffer_get_selection_bounds(buffer, &start, &end);
    if (static_cast<size_t>(gtk_text_iter_get_offset(&start)) != selection.location ||
        static_cast<size_t>(gtk_text_iter_get_offset(&end)) != selection.end()) {
      gtk_text_buffer_get_iter_at_offset(buffer, &start, static_cast<int>(selection.location));
      gtk_text_buffer_get_iter_at_offset(buffer, &end, static_cast<int>(selection.end()));
      // The first iterator is where the caret goes, so passing `end` first leaves it after the
      // selected text, as in the text field's child.
      gtk_text_buffer_select_range(buffer, &end, &start);
    }
    showing_ = false;
  }

 private:
  static std::string bufferText(GtkTextBuffer* buffer) {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // TRUE includes invisible characters, so the comparison with the kit's text covers the whole
    // buffer.
    GCharPtr text(gtk_text_buffer_get_text(buffer, &start, &end, TRUE));
    return text.get();
  }

  static void changed(GtkTextBuffer* buffer, TextViewChild* self) {
    if (self->showing_ || !self->view()) return;
    std::string before = self->textView_->string();
    TextEdit edit = differenceOf(before, bufferText(buffer));
    if (edit.replaced.length == 0 && edit.inserted.empty()) return;
    self->textView_->setSelectedRange(*Utf16Map(before).utf16Range(edit.replaced));
    self->textView_->insertText(edit.inserted);
    self->showModel();
  }

  static void markSet(GtkTextBuffer* buffer, GtkTextIter*, GtkTextMark* mark, TextViewChild* self) {
    if (self->showing_ || !self->view()) return;
    // The signal comes for each mark set in the buffer, and only the caret and the selection's
    // other end concern the kit.
    if (mark != gtk_text_buffer_get_insert(buffer) && mark != gtk_text_buffer_get_selection_bound(buffer)) return;
    GtkTextIter start, end;
    gtk_text_buffer_get_selection_bounds(buffer, &start, &end);
    size_t first = static_cast<size_t>(gtk_text_iter_get_offset(&start));
    size_t last = static_cast<size_t>(gtk_text_iter_get_offset(&end));
    self->textView_->setSelectedRange(utf16Range(self->textView_->string(), {first, last - first}));
  }

  TextView* const textView_;  // the view, alive while view() answers
  bool showing_ = false;
  Signals signals_;
};

}  // namespace

// The conditions for making a child match those in its isWanted(). Keep the two alike: a child
// made under looser conditions would be unwanted from the start.
std::unique_ptr<NativeChild> makeTextChild(GtkWidget* canvas, const std::shared_ptr<View>& view) {
  if (auto field = std::dynamic_pointer_cast<TextField>(view)) {
    if (!field->isEditing() || !isFirstResponder(*field)) return nullptr;
    // A secure field is also a TextField, so it is told apart inside this branch; both widgets
    // then work through GtkEditable.
    bool secure = std::dynamic_pointer_cast<SecureTextField>(field) != nullptr;
    return std::make_unique<EditableChild>(canvas, field, secure ? gtk_password_entry_new() : gtk_text_new());
  }
  if (auto textView = std::dynamic_pointer_cast<TextView>(view)) {
    // A text that is only read keeps the drawn view, which shows its styles and takes link clicks;
    // so does one that the kit draws while it is edited (its attachments have no native form).
    if (!textView->isEditable() || !textView->usesNativeEditor() || !isFirstResponder(*textView)) return nullptr;
    return std::make_unique<TextViewChild>(canvas, textView, gtk_text_view_new());
  }
  return nullptr;
}

}  // namespace kui::gtk

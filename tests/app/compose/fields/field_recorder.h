// A recipient field's delegate for tests: each message it gets as a line ("change To:", "show Cc:",
// "hide Bcc:"), and, when it lends it, an undo manager of its own that stands for the compose
// view's.
#pragma once

#include <string>
#include <vector>

#include "app/compose/fields/kt_contact_field.h"
#include "ui/kit/undo_manager.h"

namespace kestrun_test {

class FieldRecorder : public kestrun::KTContactFieldDelegate {
 public:
  void KTContactFieldTextDidChange(kestrun::KTContactField& field) override { note("change", field); }
  void KTContactFieldShowExtraField(kestrun::KTContactField& field) override { note("show", field); }
  void KTContactFieldHideExtraField(kestrun::KTContactField& field) override { note("hide", field); }
  kui::UndoManager* undoManagerForTextView(kui::TextView&) override { return lendsUndo ? &undo : nullptr; }

  std::vector<std::string> lines;
  bool lendsUndo = false;
  kui::UndoManager undo;

 private:
  void note(const std::string& what, kestrun::KTContactField& field) {
    lines.push_back(what + " " + field.label()->stringValue());
  }
};

}  // namespace kestrun_test

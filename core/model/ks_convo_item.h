// One row of a conversation as the conversation view shows it: an e-mail or a draft. An e-mail
// row carries the live e-mail and a snapshot of its columns taken when the row was made, so that
// the row's fields stay what the view was given while the e-mail changes.
//
// A plain value: copies share the e-mail object and the snapshot or draft, which never change once
// the row is made. A live query, its observer and the bridge each keep rows, and the snapshot of an
// e-mail holds its whole body: a copy of it per holder would hold a huge body many times over.
//
// Threads: rows are made on the core thread and the bridge reads its copies on the main thread;
// what copies share never changes, so neither takes a lock. The live e-mail stays its context's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "core/model/kestrun_object.h"
#include "core/store/draft.h"
#include "core/store/email_record.h"

class KSConvoItem {
 public:
  static constexpr int kEmail = 0;
  static constexpr int kDraft = 1;

  // Takes the draft over; a caller that keeps its draft passes a copy.
  explicit KSConvoItem(libkestrun::internal::Draft draft);
  explicit KSConvoItem(std::shared_ptr<KSEmail> email);

  int type() const { return type_; }

  // The draft's fields, or the e-mail's as they were when the row was made.
  const std::string& convoItemId() const;
  // The draft's last change, or the e-mail's CREATEDAT.
  uint64_t modifiedAt() const;
  uint64_t createdAt() const;
  const std::string& subject() const;
  const std::string& conversation() const;

  // The accessors of one kind throw std::runtime_error on a row of the other kind.
  const libkestrun::internal::Draft& get_draft() const;
  const libkestrun::internal::Email& get_email() const;
  std::shared_ptr<KSEmail> get_shared_email() const;

  // The key by which a live query tells rows apart.
  struct GetId {
    std::string operator()(const KSConvoItem& item) const { return item.convoItemId(); }
  };
  // Conversation order: the time ascending, then the id byte by byte.
  struct ModifiedAtAsc {
    bool operator()(const KSConvoItem& a, const KSConvoItem& b) const;
    // The same order over a draft's own time and id, which a row need not be made for.
    bool operator()(const libkestrun::internal::Draft& a, const libkestrun::internal::Draft& b) const;
  };

 private:
  int type_;
  std::shared_ptr<KSEmail> email_;
  std::variant<std::shared_ptr<const libkestrun::internal::Email>,
               std::shared_ptr<const libkestrun::internal::Draft>>
      value_;
};

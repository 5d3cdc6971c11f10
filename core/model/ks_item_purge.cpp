// Purging a conversation: its e-mails and their attachment files go with it; its drafts, unless
// kept, live on as new messages of their own.
#include <memory>
#include <utility>

#include "core/model/attachment_manager.h"
#include "core/model/db_context.h"
#include "core/model/ks_auto_swipe.h"
#include "core/model/ks_email.h"
#include "core/model/ks_item.h"
#include "core/model/ks_list.h"
#include "core/model/user_manager.h"
#include "core/sync/server_client.h"
#include "core/sync/user_item_commands.h"

// Everything that hangs on the item is reached through it, so the item itself is deleted last.
// With keepDrafts set, the drafts are not touched. The context must not be null.
void KSItem::purge(const std::shared_ptr<KSItem>& item, KestrunContext* context, bool keepDrafts) {
  if (!item) return;
  if (auto rule = item->autoSwipe()) rule->removeItem(item);
  if (auto filedIn = item->list()) filedIn->removeItem(item);
  if (auto emails = item->emails()) {
    for (const auto& email : *emails) {
      libkestrun::attachment_manager_remove_attachments_for_email(email->get_EMAILID(),
                                                                  email->get_ACCOUNTID());
      context->deleteObject(email);
    }
  }
  auto drafts = item->drafts();
  if (!keepDrafts && drafts) {
    const std::string deviceID = libkestrun::user_manager_get_device_id();
    // Stays null outside a persistent context; drafts are then only inserted, with no item update
    // and no server command.
    auto* database =
        context->kind() == KestrunContext::kPersistentKind ? dynamic_cast<DBContext*>(context) : nullptr;
    // Each draft is a copy, so the edits below leave the item's own list alone.
    for (libkestrun::internal::Draft draft : *drafts) {
      // The version is raised and the item id cleared before the insert, so the stored draft and
      // the command sent carry the same new version and no longer point to the deleted
      // conversation.
      draft.set_version(draft.get_version().incremented(deviceID));
      draft.set_item_id(std::nullopt);
      draft.set_type(libkestrun::EmailSendType::NewMessage);
      context->insertDraft(draft);
      if (database == nullptr) continue;
      database->updateItemForDraft(draft);
      libkestrun::internal::server_client_send_command(std::make_unique<libkestrun::UserItemSave>(draft));
    }
  }
  context->deleteObject(item);
}

#include "app/shell/inbox_event_notifier.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/lib_kestrun.h"
#include "app/inbox/sidebar/sidebar_view_controller.h"
#include "app/shell/main_window_controller.h"
#include "app/shell/user_notification_manager.h"

namespace kestrun {

std::shared_ptr<InboxEventNotifier> InboxEventNotifier::create() {
  std::shared_ptr<InboxEventNotifier> notifier(new InboxEventNotifier());
  notifier->setUp();
  return notifier;
}

InboxEventNotifier::~InboxEventNotifier() {
  if (listening_) Api::stopListeningForIdentifier(this);
}

void InboxEventNotifier::setUp() {
  refreshBadgeCount(false);

  std::weak_ptr<InboxEventNotifier> weak = weak_from_this();
  NotificationBlock refresh = [weak](const std::string&, const std::string&) {
    if (std::shared_ptr<InboxEventNotifier> self = weak.lock()) self->refreshBadgeCount(false);
  };
  Api::listenToPreferenceChangedWithNotificationBlock(refresh, this);
  Api::listenToAccountWasAddedNotificationWithNotificationBlock(refresh, this);
  Api::listenToAccountWasRemovedNotificationWithNotificationBlock(refresh, this);
  Api::listenToAccountWasModifiedNotificationWithNotificationBlock(refresh, this);
  Api::listenToCountsWereUpdatedNotificationWithNotificationBlock(refresh, this);
  // Held weakly too: the controller owns the notifier, and a notifier it drops stops listening.
  Api::listenToReceivingNewMessagesNotificationWithNotificationBlock(
      [weak](const std::string& name, const std::string& payload) {
        if (std::shared_ptr<InboxEventNotifier> self = weak.lock()) self->newMessagesReceived(name, payload);
      },
      this);
  listening_ = true;

  std::shared_ptr<kui::AppServices> center = kui::AppServices::shared();
  // The services keep the handler: it holds them weakly.
  center->setNotificationActivationHandler(
      [weak, weakCenter = std::weak_ptr<kui::AppServices>(center)](const kui::UserNotification& notification) {
        std::shared_ptr<InboxEventNotifier> self = weak.lock();
        std::shared_ptr<kui::AppServices> services = weakCenter.lock();
        if (self && services) self->didActivateNotification(*services, notification);
      });
  center_ = center;
}

void InboxEventNotifier::tearDown() {
  if (listening_) Api::stopListeningForIdentifier(this);
  listening_ = false;
  if (std::shared_ptr<kui::AppServices> center = center_.lock()) center->setNotificationActivationHandler(nullptr);
  center_.reset();
}

void InboxEventNotifier::refreshBadgeCount(bool newMessages) {
  kui::AppServices& center = *kui::AppServices::shared();
  center.setBadgeLabel(badgeLabel(center, newMessages));
}

std::optional<std::string> InboxEventNotifier::badgeLabel(const kui::AppServices& center, bool newMessages) {
  switch (Api::getBadgeType()) {
    case kBadgeTypeCount: {
      const int64_t count = Api::getMacBadgeCount();
      return count >= 1 ? std::optional<std::string>(std::to_string(count)) : std::nullopt;
    }
    case kBadgeTypeNewMail: {
      const bool shown = Api::pushEnabledForNewMessages() ? !center.deliveredNotifications().empty() : newMessages;
      return shown ? std::optional<std::string>("1") : std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

void InboxEventNotifier::newMessagesReceived(const std::string& name, const std::string& payload) {
  const int primary = Api::countFromNotificationWithName(name, payload);
  const int secondary = Api::secondaryCountFromNotificationWithName(name, payload);
  // The secondary count is the number of new conversations; a notice that carries only the
  // primary count still means at least one.
  const int64_t conversations = (secondary == 0 && primary > 0) ? 1 : secondary;
  if (conversations > 0) deliverNewMessageNotification(conversations);
}

void InboxEventNotifier::deliverNewMessageNotification(int64_t count) {
  const std::vector<Item> items = Api::getLatestNumberOfItemsInInbox(count);
  if (Api::pushEnabledForNewMessages()) {
    std::shared_ptr<UserNotificationManager> manager = UserNotificationManager::instance();
    const size_t newest = std::min(static_cast<size_t>(count), items.size());
    for (size_t i = 0; i < newest; ++i) {
      // A conversation that already has a notification on the desktop gets no second one.
      if (manager->getNotificationsWithItemID(items[i].itemID()).empty()) manager->deliverNotificationForItem(items[i]);
    }
  }
  refreshBadgeCount(true);
}

void InboxEventNotifier::didActivateNotification(kui::AppServices& center, const kui::UserNotification& notification) {
  center.removeDeliveredNotification(notification.identifier);
  const std::optional<std::string> itemID = UserNotificationManager::itemIDOfNotification(notification);
  if (!itemID) return;
  const std::optional<Item> item = Api::itemWithID(*itemID);
  if (!item) return;
  refreshBadgeCount(false);

  std::shared_ptr<MainWindowController> controller = MainWindowController::mainWindowController();
  if (controller->itemStateForCurrentInboxContextType() == item->state()) {
    controller->showItem(*item);
  } else {
    // The list of the item's place selects it when its query returns.
    UserNotificationManager::instance()->registerLaunchNotification(notification);
    SidebarViewController::sidebarViewController()->switchToItemInbox(*item);
  }
  controller->show();
}

}  // namespace kestrun

// E-mails for the plain-text body views, made outside any store (their rows set directly), and the
// headless desktop they run on: fixed-advance text measures and recorded application services.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/bridge/conversation_values.h"
#include "core/model/ks_email.h"
#include "ui/kit/app_services.h"
#include "ui/kit/headless/recording_app_services.h"
#include "ui/kit/text_measurer.h"

namespace kestrun_test {

class PlainBodyTest : public ::testing::Test {
 protected:
  PlainBodyTest() {
    kui::TextMeasurer::setCurrent(nullptr);
    kui::AppServices::setShared(services_);
  }
  ~PlainBodyTest() override { kui::AppServices::setShared(nullptr); }

  // An e-mail whose new part is `conversation`, with the stylings text as the server stored it.
  static kestrun::Email email(const std::string& conversation, const std::string& stylings,
                              const std::string& fullBody = "") {
    libkestrun::internal::Email record;
    record.set_EMAILID("E1");
    record.set_CONVERSATION(conversation);
    record.set_SERVERSTYLINGS(stylings);
    record.set_FULLBODY(fullBody);
    record.set_HASFULLBODY(!fullBody.empty());
    return kestrun::Email(std::make_shared<KSEmail>(nullptr, record));
  }

  std::shared_ptr<kui::RecordingAppServices> services_ = std::make_shared<kui::RecordingAppServices>();
};

}  // namespace kestrun_test

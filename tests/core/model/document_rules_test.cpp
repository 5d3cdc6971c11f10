// The rules a server document's fields must keep before the document is applied.
#include "core/model/document_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "json_text.h"

namespace {

using kestrun_test::JsonDoc;

// Each case pairs a document with the exact message expected from documentFault. A message names
// the field, then what was found, then what is accepted: a value of the right type is quoted as a
// number, one of the wrong type is described by its kind. A field inside an object is named by its
// path, as in "deferral_data"."snooze_type". A null field counts as no fault, as the second case
// shows for an enumerated field and a text field.
TEST(DocumentRules, NameTheFirstFieldOfTheWrongTypeOrOutOfRange) {
  struct Case {
    // Selects the rules, so one field name can have different limits: "state" must be a listed
    // value in an item, may be any 32-bit integer at the top of an auto_swipe, and is listed again
    // inside its "action". A calendar has no rules, so its -1 passes.
    const char* type;
    const char* document;
    const char* fault;  // empty: the document may be applied
  };
  // Several values catch a check made after narrowing. 4294967297 is 2^32 + 1 and would become 1
  // in 32 bits, a valid flag; 4294967296 would become 0. 9007199254740993 is 2^53 + 1, which a
  // double rounds to the permitted limit 2^53. Enumerated fields are tested by membership, not by
  // range: state 7 is refused though 6 and 8 are accepted.
  const Case cases[] = {
      {"item",
       R"({"_id": "I1", "state": 2, "saved_at": 5, "deferral_data": {"remind_at": 7, "snooze_type": 11}})",
       ""},
      {"item", R"({"_id": "I1", "state": null, "subject": null})", ""},
      {"item", R"({"_id": "I1", "state": -1})", R"("state" is -1, not one of 0 1 2 3 4 5 6 8 9)"},
      {"item", R"({"_id": "I1", "state": 9223372036854775807})",
       R"("state" is 9223372036854775807, not one of 0 1 2 3 4 5 6 8 9)"},
      {"item", R"({"_id": "I1", "state": 7})", R"("state" is 7, not one of 0 1 2 3 4 5 6 8 9)"},
      {"item", R"({"_id": "I1", "state": "3"})", R"("state" is a string, not an integer)"},
      {"item", R"({"_id": "I1", "state": 3.0})", R"("state" is a number with a fraction, not an integer)"},
      {"item", R"({"_id": "I1", "saved_at": -5})", R"("saved_at" is -5, not 0 to 253402300799999)"},
      {"item", R"({"_id": "I1", "modified_at": 9223372036854775807})",
       R"("modified_at" is 9223372036854775807, not 0 to 253402300799999)"},
      {"item", R"({"_id": "I1", "deferral_type": 3})", R"("deferral_type" is 3, not one of 1 2 4)"},
      {"item", R"({"_id": "I1", "master_rev": 9007199254740993})",
       R"("master_rev" is 9007199254740993, not 0 to 9007199254740992)"},
      {"item", R"({"_id": "I1", "type": 4294967296})",
       R"("type" is 4294967296, not -2147483648 to 2147483647)"},
      {"item", R"({"_id": "I1", "defer_read": 0})", R"("defer_read" is an integer, not true or false)"},
      {"item", R"({"_id": "I1", "deferral_data": []})", R"("deferral_data" is an array, not an object)"},
      {"item", R"({"_id": "I1", "deferral_data": {"snooze_type": 99}})",
       R"("deferral_data"."snooze_type" is 99, not one of 1 2 3 4 5 6 7 8 11 12)"},
      {"item", R"({"_id": "I1", "deferral_data": {"remind_at": "soon"}})",
       R"("deferral_data"."remind_at" is a string, not an integer)"},
      {"email", R"({"_id": "E1", "send_state": 9})", R"("send_state" is 9, not one of 0 1 2 3 4)"},
      // E-mail flags come as the 1 and 0 the core writes them as, or as true and false.
      {"email", R"({"_id": "E1", "is_html": 0, "read": 1, "sent": 1, "starred": 0})", ""},
      {"email", R"({"_id": "E1", "is_html": true, "read": false, "sent": false, "starred": true})", ""},
      {"email", R"({"_id": "E1", "read": 2})", R"("read" is 2, not true, false, 0 or 1)"},
      {"email", R"({"_id": "E1", "starred": -1})", R"("starred" is -1, not true, false, 0 or 1)"},
      {"email", R"({"_id": "E1", "sent": 4294967297})", R"("sent" is 4294967297, not true, false, 0 or 1)"},
      {"email", R"({"_id": "E1", "read": "yes"})", R"("read" is a string, not true, false, 0 or 1)"},
      {"email", R"({"_id": "E1", "is_html": 1.0})",
       R"("is_html" is a number with a fraction, not true, false, 0 or 1)"},
      {"email", R"({"_id": "E1", "starred": [1]})", R"("starred" is an array, not true, false, 0 or 1)"},
      // An e-mail's own documents do not carry "loadedOnce".
      {"email", R"({"_id": "E1", "loadedOnce": 1})", R"("loadedOnce" is an integer, not true or false)"},
      {"email", R"({"_id": "E1", "created_at": -1})", R"("created_at" is -1, not 0 to 253402300799999)"},
      {"list", R"({"_id": "L1", "name": 5})", R"("name" is an integer, not a string)"},
      {"devicelist", R"({"_id": "D1", "name": ["x"]})", R"("name" is an array, not a string)"},
      {"contact", R"({"contactID": "C1", "address": {}})", R"("address" is an object, not a string)"},
      {"auto_swipe", R"({"_id": "R1", "state": 4294967296})",
       R"("state" is 4294967296, not -2147483648 to 2147483647)"},
      {"auto_swipe", R"({"_id": "R1", "pattern": {"key": 33}})",
       R"("pattern"."key" is 33, not one of 30 31 32)"},
      {"auto_swipe", R"({"_id": "R1", "action": {"state": -2}})",
       R"("action"."state" is -2, not one of 0 1 2 3 4 5 6 8 9)"},
      {"auto_swipe", R"({"_id": "R1", "count": -1})", R"("count" is -1, not 0 to 2147483647)"},
      // Keys the type does not read, and types without rules, are not looked at.
      {"item", R"({"_id": "I1", "unknown": -1, "prev_state": "x"})", ""},
      {"calendar", R"({"_id": "X", "state": -1})", ""},
  };
  for (const Case& c : cases) {
    // Many cases share a type, so the document text is what identifies a failing one.
    SCOPED_TRACE(c.document);
    // Parsed from text so that the number's spelling counts: 3.0 arrives as a number with a
    // fraction and is refused where 3 would be accepted. The parsed document is a named local
    // because the call below reads its value member.
    JsonDoc document(c.document);
    EXPECT_EQ(libkestrun::documentFault(document.value, c.type), c.fault);
  }
}

}  // namespace

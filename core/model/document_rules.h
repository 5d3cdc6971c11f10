// What the fields of a server document must hold for the document to be applied. A server that
// sends a field of the wrong JSON type, or a number outside what its column can mean (an item
// state of -1, a time in the year 292 million), would otherwise leave a row that no list shows or
// a saved time that no later document can overtake. Such a document is refused whole: applying
// the rest would store its saved time and so shut out the corrected document. A JSON null stands
// for an absent field and is always allowed.
#pragma once

#include <jansson.h>

#include <cstdint>
#include <string>

namespace libkestrun {

// The first field of `document` that breaks the rules of `docType`, as "\"state\" is -1, not one
// of ..." or "\"deferral_data\".\"remind_at\" is a string, not an integer"; empty when every
// field keeps to them or the type has no rules. Fields the type does not read are not looked at.
std::string documentFault(const json_t* document, const std::string& docType);

// Times are milliseconds since 1970 up to the end of the year 9999.
inline constexpr int64_t kLatestDocumentTime = 253402300799999;

}  // namespace libkestrun

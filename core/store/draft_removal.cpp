/*
 * Names the table and columns of the removal row and keys it by draft_id alone, without user_id.
 */
#include "core/store/draft_removal.h"

namespace libkestrun::internal {

const std::string DraftRemoval::table_name = "DraftRemoval";
const std::set<DraftRemovalAttr> DraftRemoval::primary_key = {DraftRemovalAttr::draft_id};
const std::map<DraftRemovalAttr, std::string> DraftRemoval::column_names = {
    KESTRUN_DRAFT_REMOVAL_COLUMNS(KESTRUN_ROW_NAME)};

}  // namespace libkestrun::internal

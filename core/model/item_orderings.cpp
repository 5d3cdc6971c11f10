/*
 * Compares item rows for sorted queries. Each ordering looks at its own columns first and leaves
 * ties to KestrunObject::OrderOnId, while the change filter and the section key read the same rows
 * through the same cast.
 */
#include "core/model/item_orderings.h"

#include <cstddef>

#include "core/model/row_difference.h"

namespace {

// The cast is unchecked: the pointer must be non-null and the object a KSItem, or the behaviour is
// undefined.
const KSItem& item(const std::shared_ptr<KestrunObject>& object) {
  return static_cast<const KSItem&>(*object);
}

}  // namespace

bool KSItem::modified_at_desc(const std::shared_ptr<KestrunObject>& a,
                              const std::shared_ptr<KestrunObject>& b) {
  return ModifiedAtDesc()(a, b);
}

bool KSItem::ModifiedAtDesc::operator()(const std::shared_ptr<KestrunObject>& a,
                                        const std::shared_ptr<KestrunObject>& b) const {
  const int64_t ma = item(a).modifiedAt();
  const int64_t mb = item(b).modifiedAt();
  if (ma != mb) return ma > mb;
  return KestrunObject::OrderOnId()(a, b);
}

bool KSItem::ThreadTimestampDesc::operator()(const std::shared_ptr<KestrunObject>& a,
                                             const std::shared_ptr<KestrunObject>& b) const {
  const int64_t ta = item(a).threadTimestamp();
  const int64_t tb = item(b).threadTimestamp();
  if (ta != tb) return ta > tb;
  return KestrunObject::OrderOnId()(a, b);
}

bool KSItem::DeferralOrdering::operator()(const std::shared_ptr<KestrunObject>& a,
                                          const std::shared_ptr<KestrunObject>& b) const {
  const KSItem& x = item(a);
  const KSItem& y = item(b);
  // The bucket outranks the time: an item in a lower bucket with reminder 900 sorts before one in
  // a higher bucket with reminder 100.
  if (x.deferralBucket() != y.deferralBucket()) return x.deferralBucket() < y.deferralBucket();
  if (x.remindAt() != y.remindAt()) return x.remindAt() < y.remindAt();
  return KestrunObject::OrderOnId()(a, b);
}

bool KSItem::ChangeIsUserVisible::operator()(const std::shared_ptr<KestrunObject>& old_item,
                                             const std::shared_ptr<KestrunObject>& new_item) const {
  // Compares whole rows, so a newly added column counts as visible until it is listed in
  // kUnseenColumns.
  return libkestrun::differs_outside(item(old_item).row().row.values, item(new_item).row().row.values,
                                     kUnseenColumns);
}

KSItem::DeferralSection KSItem::GetDeferralSection::operator()(
    const std::shared_ptr<KestrunObject>& object) const {
  return item(object).deferralBucket();
}
